#include "catalogue.h"

namespace menu {

CatalogueReader CatalogueReader::disc()
{
    return {};
}

Catalogue::Catalogue() : Catalogue(CatalogueReader::disc()) {}

Catalogue::Catalogue(CatalogueReader reader) : m_reader(std::move(reader)) {}

void Catalogue::BuildCatalogue(const QString &, const std::function<void()> &searchDone)
{
    if (searchDone)
        searchDone();
}

QStringList Catalogue::CategoryList() const
{
    return {};
}

QStringList Catalogue::ProgramsOfCategory(const QString &) const
{
    return {};
}

void Catalogue::ResolveSelection(const QString &, const QString &,
                                 const std::function<void(const SelectionValues &)> &) const
{
}

} // namespace menu
