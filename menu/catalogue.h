#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace menu {

// What one matching catalogue entry gives for the selected program.
struct SelectionValues
{
    QString DescriptionFolder; // ends with exactly one "/"
    QString PicturePath;
    bool PictureExists = false;
    QString MemoPath;
    bool UseMemoFile = false; // memo.tolm exists and is not empty
    QString ShortDescription; // "Tolm"; read only when UseMemoFile is false
    QString TargetFile;
    bool TargetExists = false;
};

// The catalogue's access to the disc. Tests pass their own to watch the order of reads.
struct CatalogueReader
{
    std::function<QString(const QString &key, const QString &descriptionPath)> readValue;
    std::function<bool(const QString &path)> fileExists;
    std::function<qint64(const QString &path)> fileSize;
    std::function<QStringList(const QString &startFolder)> findDescriptions;

    // Section "Info" through ReadIniString, the platform's existence and size tests, and the
    // disc search for program.tolm.
    static CatalogueReader disc();
};

// One entry for every description file found on the disc (index i of the three lists is one
// description, in the order of the disc search). No operation fails or reports an error.
class Catalogue
{
public:
    Catalogue();
    explicit Catalogue(CatalogueReader reader);

    QStringList DescriptionFiles, ProgramCategories, ProgramNames;

    // Searches the disc, then reads "Type" and "Name" of every description found. searchDone is
    // called once when the disc search is over, before the first description is read.
    void BuildCatalogue(const QString &startFolder, const std::function<void()> &searchDone = {});

    // The categories in order of first occurrence; letter case ignored (Latin and Cyrillic), the
    // first spelling kept.
    QStringList CategoryList() const;

    // The names of the entries whose category equals category exactly, in catalogue order.
    QStringList ProgramsOfCategory(const QString &category) const;

    // Calls apply for every entry whose category and name equal the given texts exactly, in
    // catalogue order, each record read just before it is applied; an exception from apply stops
    // the rest and propagates.
    void ResolveSelection(const QString &category, const QString &name,
                          const std::function<void(const SelectionValues &)> &apply) const;

private:
    CatalogueReader m_reader;
};

} // namespace menu
