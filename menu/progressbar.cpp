#include "progressbar.h"

#include <QProgressBar>

namespace menu {

void ProgressBarIndicator::setMaximum(int maximum)
{
    // A range of 0 to 0 would turn the bar into its busy animation: an empty file's bar stays
    // empty instead.
    m_bar.setMaximum(qMax(maximum, 1));
}

void ProgressBarIndicator::setMinimum(int minimum)
{
    m_bar.setMinimum(minimum);
}

void ProgressBarIndicator::setPosition(int position)
{
    m_bar.setValue(position);
}

} // namespace menu
