#include "platform/widgets/memo.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

using platform::wrapMemoLines;

namespace {

// A memo as wide as the menu's, its lines laid out.
class Memo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(11);
        memo.setFont(font);
        memo.resize(236, 116);
        memo.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        wrapMemoLines(memo);
        memo.show();
    }

    // The lines of the first paragraph, each as its text with its trailing blanks.
    QStringList lines() const
    {
        const QTextBlock block = memo.document()->firstBlock();
        memo.document()->documentLayout()->blockBoundingRect(block);
        QStringList texts;
        const QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            EXPECT_LE(line.naturalTextWidth(), memo.viewport()->width()) << i;
            texts.append(block.text().mid(line.textStart(), line.textLength()));
        }
        return texts;
    }

    QPlainTextEdit memo;
};

QString words(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("слово%1").arg(i));
    return list.join(QLatin1Char(' '));
}

} // namespace

TEST_F(Memo, LinesBreakAtBlanks)
{
    const QString text = words(200);
    memo.setPlainText(text);
    const QStringList shown = lines();
    ASSERT_GT(shown.size(), 10);
    for (qsizetype i = 0; i + 1 < shown.size(); ++i)
        EXPECT_TRUE(shown[i].endsWith(QLatin1Char(' '))) << shown[i].toStdString();
    EXPECT_EQ(shown.join(QString()), text);
}

// A word longer than a line is broken where the line ends, and the blanks around it still break.
TEST_F(Memo, AWordLongerThanALineIsBrokenAtTheWidth)
{
    const QString longWord(200, QLatin1Char('x'));
    const QString text = words(20) + QLatin1Char(' ') + longWord + QLatin1Char(' ') + words(20);
    memo.setPlainText(text);
    const QStringList shown = lines();
    EXPECT_EQ(shown.join(QString()), text);
    qsizetype wordOnly = 0;
    for (qsizetype i = 0; i + 1 < shown.size(); ++i) {
        if (shown[i].trimmed() == QString(shown[i].trimmed().size(), QLatin1Char('x')))
            ++wordOnly;
        else if (!shown[i].contains(QLatin1Char('x'))) {
            EXPECT_TRUE(shown[i].endsWith(QLatin1Char(' '))) << shown[i].toStdString();
        }
    }
    EXPECT_GE(wordOnly, 3) << "the word fills lines of its own";
}

// A megabyte without a blank took minutes; it shows in about the time the same size of text with
// blanks takes, broken into lines of the memo's width, and the text stays as it was.
TEST_F(Memo, AMegabyteWithoutBlanksShowsInLinearTime)
{
    const QString text(1 << 20, QLatin1Char('a'));
    QElapsedTimer timer;
    timer.start();
    memo.setPlainText(text);
    const QStringList shown = lines();
    const qint64 elapsed = timer.elapsed();
    EXPECT_LT(elapsed, 30'000);
    EXPECT_GT(shown.size(), 10'000);
    EXPECT_EQ(memo.toPlainText(), text);
    EXPECT_EQ(shown.join(QString()), text);

    // Text with blanks given to the same memo breaks at them again.
    memo.setPlainText(words(200));
    for (const QString &line : lines().mid(0, 5))
        EXPECT_TRUE(line.endsWith(QLatin1Char(' '))) << line.toStdString();
}
