#pragma once

#include "menu/copy.h"

class QProgressBar;

namespace menu {

// A progress bar as the copy's progress indicator.
class ProgressBarIndicator : public ProgressIndicator
{
public:
    explicit ProgressBarIndicator(QProgressBar &bar) : m_bar(bar) {}
    void setMaximum(int maximum) override;
    void setMinimum(int minimum) override;
    void setPosition(int position) override;

private:
    QProgressBar &m_bar;
};

} // namespace menu
