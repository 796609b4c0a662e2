/*
 * Builds a catalogue of the disc's program descriptions and answers the menu's questions about it.
 * BuildCatalogue fills three parallel public lists, where index i is one description file with its
 * "Type" and "Name"; it must run before the other methods, which only read those lists. All disc
 * access goes through the injected CatalogueReader, and disc() supplies the real one.
 * ResolveSelection reads the remaining values of an entry only when that entry is selected.
 */
#include "catalogue.h"

#include "discsearch.h"
#include "formats/description.h"
#include "platform/system/files.h"
#include "platform/system/text.h"

#include <QSet>

namespace menu {

namespace {

// The folder of a description file with exactly one "/" at its end; a description in the root
// folder gives "/".
QString descriptionFolderOf(const QString &descriptionPath)
{
    // Example: for "/disc/a/program.tolm" the slash is at 7, so left(7) gives "/disc/a" and
    // AddSlash makes it "/disc/a/".
    const qsizetype slash = descriptionPath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return platform::AddSlash(QString());
    // When the last slash follows another one, the cut keeps that earlier slash.
    const bool keepSlash = slash > 0 && descriptionPath[slash - 1] == QLatin1Char('/');
    return platform::AddSlash(descriptionPath.left(keepSlash ? slash + 1 : slash));
}

} // namespace

CatalogueReader CatalogueReader::disc()
{
    CatalogueReader reader;
    reader.readValue = [](const QString &key, const QString &descriptionPath) {
        return formats::ReadIniString(formats::kInfoSection, key, QString(), descriptionPath);
    };
    reader.fileExists = [](const QString &path) { return platform::fileExists(path); };
    // A size that cannot be read becomes -1, which is not 0, so an existing memo still counts as
    // non-empty.
    reader.fileSize = [](const QString &path) { return platform::fileSize(path).valueOr(-1); };
    reader.findDescriptions = [](const QString &startFolder) {
        return FindDescriptionFiles(startFolder, formats::kDescriptionFileName);
    };
    return reader;
}

Catalogue::Catalogue() : Catalogue(CatalogueReader::disc()) {}

Catalogue::Catalogue(CatalogueReader reader) : m_reader(std::move(reader)) {}

void Catalogue::BuildCatalogue(const QString &startFolder, const std::function<void()> &searchDone)
{
    DescriptionFiles = m_reader.findDescriptions(startFolder);
    // The lists are cleared only after the search returns, so they stay parallel with the new
    // DescriptionFiles.
    ProgramCategories.clear();
    ProgramNames.clear();
    if (searchDone)
        searchDone();
    ProgramCategories.reserve(DescriptionFiles.size());
    ProgramNames.reserve(DescriptionFiles.size());
    for (const QString &path : std::as_const(DescriptionFiles)) {
        ProgramCategories.append(m_reader.readValue(formats::kTypeKey, path));
        ProgramNames.append(m_reader.readValue(formats::kNameKey, path));
    }
}

QStringList Catalogue::CategoryList() const
{
    QStringList result;
    QSet<QString> taken; // upper-cased, so equal ignoring case means equal
    for (const QString &category : ProgramCategories) {
        // The set holds upper-cased keys while the result keeps the first spelling seen, so
        // "Games" followed by "GAMES" yields only "Games".
        const QString key = platform::upperAnsi(category);
        if (taken.contains(key))
            continue;
        taken.insert(key);
        result.append(category);
    }
    return result;
}

QStringList Catalogue::ProgramsOfCategory(const QString &category) const
{
    QStringList result;
    for (qsizetype i = 0; i < ProgramCategories.size(); ++i) {
        if (ProgramCategories[i] == category)
            result.append(ProgramNames.value(i));
    }
    return result;
}

void Catalogue::ResolveSelection(const QString &category, const QString &name,
                                 const std::function<void(const SelectionValues &)> &apply) const
{
    // The lists are public and can be changed from outside, so the loop stops at the shortest one
    // to keep indexing in range.
    const qsizetype count =
        std::min({DescriptionFiles.size(), ProgramCategories.size(), ProgramNames.size()});
    for (qsizetype i = 0; i < count; ++i) {
        if (ProgramCategories[i] != category || ProgramNames[i] != name)
            continue;
        const QString &path = DescriptionFiles[i];
        SelectionValues values;
        values.DescriptionFolder = descriptionFolderOf(path);
        values.PicturePath = formats::DescriptionValuePath(
            values.DescriptionFolder, m_reader.readValue(formats::kScreenshotKey, path));
        values.PictureExists = m_reader.fileExists(values.PicturePath);
        values.MemoPath = values.DescriptionFolder + formats::kMemoFileName;
        // Because of the short-circuit, the size is read only for a memo that exists.
        values.UseMemoFile =
            m_reader.fileExists(values.MemoPath) && m_reader.fileSize(values.MemoPath) != 0;
        if (!values.UseMemoFile)
            values.ShortDescription = m_reader.readValue(formats::kTolmKey, path);
        values.TargetFile = formats::DescriptionValuePath(
            values.DescriptionFolder, m_reader.readValue(formats::kFileKey, path));
        values.TargetExists = m_reader.fileExists(values.TargetFile);
        // With duplicate entries, apply runs once for each match, and the last call wins.
        if (apply)
            apply(values);
    }
}

} // namespace menu
