#include "platform/widgets/memo.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>

namespace platform {

namespace {

// Dozens of lines at the memos' widths: a word this long is a blob of data, not text, and the
// square of shorter runs costs little.
constexpr qsizetype kLongestRunBrokenAtWords = 1024;

bool holdsLongRun(const QTextDocument &document)
{
    for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
        if (block.length() <= kLongestRunBrokenAtWords)
            continue;
        const QString text = block.text();
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
        qsizetype previous = 0;
        for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
            if (at - previous > kLongestRunBrokenAtWords)
                return true;
            previous = at;
        }
    }
    return false;
}

} // namespace

QString memoControlText(const QString &text)
{
    return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString memoText(const QPlainTextEdit &memo)
{
    // The raw text keeps every character as typed (a no-break space stays one); only the line
    // breaks are the document's own.
    QString text = memo.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return text;
}

void wrapMemoLines(QPlainTextEdit &memo)
{
    memo.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The document reports a change before its layout takes it up.
    QObject::connect(memo.document(), &QTextDocument::contentsChange, &memo, [&memo] {
        const QTextOption::WrapMode mode = holdsLongRun(*memo.document())
                                               ? QTextOption::WrapAnywhere
                                               : QTextOption::WrapAtWordBoundaryOrAnywhere;
        if (memo.wordWrapMode() != mode)
            memo.setWordWrapMode(mode);
    });
}

} // namespace platform
