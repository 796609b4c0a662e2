#include "progressbar.h"

#include <QProgressBar>

namespace menu {

ProgressBarIndicator::ProgressBarIndicator(QProgressBar &bar) : m_bar(bar), m_told(bar.value()) {}

void ProgressBarIndicator::setMaximum(int maximum)
{
    // A range of 0 to 0 would turn the bar into its busy animation: an empty file's bar stays
    // empty instead.
    m_bar.setMaximum(qMax(maximum, 1));
    m_told = m_bar.value();
}

void ProgressBarIndicator::setMinimum(int minimum)
{
    m_bar.setMinimum(minimum);
    m_told = m_bar.value();
}

qint64 ProgressBarIndicator::pixelOf(int position) const
{
    const qint64 range = qint64(m_bar.maximum()) - m_bar.minimum();
    return (qint64(position) - m_bar.minimum()) * qMax(m_bar.width(), 1) / qMax<qint64>(range, 1);
}

void ProgressBarIndicator::setPosition(int position)
{
    if (position == m_told)
        return;
    // The ends are always told: a bar at its minimum or maximum may draw them differently.
    if (position <= m_bar.minimum() || position >= m_bar.maximum() ||
        pixelOf(position) != pixelOf(m_told)) {
        m_bar.setValue(position);
        m_told = position;
    }
}

} // namespace menu
