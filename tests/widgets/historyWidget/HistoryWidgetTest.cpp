/*
 * Builds history rows against a logged-in test server and checks what they show and what they
 * leave on disk. The tests create a row with row(), push a result, a path or an event into it, and
 * then read its child widgets by object name. The thumbnail tests compare three things: the row's
 * own download state, the files in the thumbnail folder and the requests the server has logged.
 * Where the end of a row matters, the row lives in an inner block, so that its destructor has run
 * before the checks that follow.
 */
#include "app/common/BrandLoader.h"
#include "app/common/BrandingInterface.h"
#include "common/orvium/RequestManagerFixture.h"
#include "components/utils/DateTimeFormatter.h"
#include "support/WaitFor.h"
#include "widgets/historyWidget/HistoryWidget.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using Corvane::HistoryEvent;

namespace {

BrandingInterface *brand()
{
    // The function-local static loads the plug-in on the first call and keeps that result, a null
    // pointer included, for the rest of the process. SYNC_BUILD_DIR has to be a string literal,
    // because it is joined with the path at compile time.
    static BrandingInterface *const loaded = loadBrand(QStringLiteral(SYNC_BUILD_DIR "/stage/PlugIns/brand"));
    return loaded;
}

class HistoryWidgetTest : public RequestManagerFixture
{
protected:
    void SetUp() override
    {
        RequestManagerFixture::SetUp();
        // An ASSERT that fails in the base SetUp() returns from that function only, so the failure
        // has to be checked here before anything uses the server or the configuration.
        if (HasFatalFailure())
            return;
        ASSERT_NE(brand(), nullptr);
        logIn();
    }

    QString thumbFolder() const { return QString::fromStdString(config->getThumbFolder()); }
    std::unique_ptr<HistoryWidget> row(const std::string &name, const std::string &guid)
    {
        return std::make_unique<HistoryWidget>(name, guid, brand(), *config);
    }
    size_t thumbnailRequests() { return requestsTo("/sapi/download/thumbnail").size(); }
    std::vector<testserver::RequestLogEntry> requestsTo(const std::string &path)
    {
        // Filters the whole log collected so far, so a count taken from it includes the requests
        // of earlier rows in the same test.
        std::vector<testserver::RequestLogEntry> found;
        for (const auto &entry : requests())
            if (entry.path == path)
                found.push_back(entry);
        return found;
    }
    // Finds the child by its object name and yields null if the name has changed. Most callers
    // dereference the result at once, so renaming a widget ends the test run with a crash instead
    // of a failed check.
    static QLabel *label(HistoryWidget &widget, const char *name) { return widget.findChild<QLabel *>(name); }
    static QProgressBar *bar(HistoryWidget &widget)
    {
        return widget.findChild<QProgressBar *>("m_transferProgressBar");
    }
};

} // namespace

TEST_F(HistoryWidgetTest, ResultLineByResult)
{
    // One result and what the row must show for it. A null line stands for the formatted time
    // instead of a fixed text.
    struct Case
    {
        HistoryEvent::Result result;
        bool uploaded;
        const char *line;
        bool busyBar;
    };
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    // The expected text is made from the same second that each row receives, so the comparison
    // does not depend on how the formatter words a time.
    const QString today = DateTimeFormatter().getUpdatedTime(QDateTime::fromSecsSinceEpoch(now));
    ASSERT_TRUE(today.startsWith("Updated at "));
    const Case cases[] = {
        {HistoryEvent::Scanning, false, "Validating item...", true},
        {HistoryEvent::NotValidated, false, "Validating item...", true},
        {HistoryEvent::Infected, false, "Virus detected", false},
        {HistoryEvent::Succeeded, false, nullptr, false},
        {HistoryEvent::Copyrighted, false, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.result));
        auto widget = row("/root/a.txt", "1");
        widget->show();
        widget->setResult(c.result, now, true, c.uploaded);
        QLabel *line = label(*widget, "m_lastModLabel");
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->text(), c.line ? QString(c.line) : today);
        // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator, so a maximum
        // of 0 is the sign of a running validation. Scanning and NotValidated need it, the three
        // final results must not have it.
        EXPECT_EQ(bar(*widget)->maximum() == 0, c.busyBar);
        EXPECT_EQ(line->styleSheet().contains("red"), c.result == HistoryEvent::Infected);
    }
}

TEST_F(HistoryWidgetTest, AnUploadShowsValidatingForHalfASecondThenItsTime)
{
    auto widget = row("/root/a.txt", "1");
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    // The last argument marks an upload. With false, as in the test above, Succeeded shows the
    // time at once; with true the validating text has to come first and give way by itself within
    // the 3 seconds allowed below.
    widget->setResult(HistoryEvent::Succeeded, now, false, true);
    QLabel *line = label(*widget, "m_lastModLabel");
    EXPECT_EQ(line->text(), "Validating item...");
    ASSERT_TRUE(::waitFor([&] { return line->text().startsWith("Updated at "); }, 3000));
}

TEST_F(HistoryWidgetTest, LongNamesAreElidedToTheRowsWidth)
{
    auto widget = row("/root/short.txt", "1");
    widget->setFilepath("/root/short.txt");
    QLabel *name = label(*widget, "m_filenameLabel");
    EXPECT_EQ(name->text(), "short.txt");
    EXPECT_EQ(name->toolTip(), "/root/short.txt");
    const std::string longName(300, 'w');
    widget->setFilepath("/root/" + longName + ".txt");
    EXPECT_TRUE(name->text().endsWith("..."));
    // The width is measured with the label's own font, so the limit of 270 pixels holds whatever
    // font the platform picks. The next check makes sure that some of the name is left and not
    // just the three dots.
    EXPECT_LE(QFontMetrics(name->font()).horizontalAdvance(name->text()), 270);
    EXPECT_GT(name->text().size(), 10);
}

TEST_F(HistoryWidgetTest, TheGetLinkButtonShowsOnHoverOnlyWhereALinkIsAllowed)
{
    for (const bool allowed : {true, false}) {
        auto widget = row("/root/a.txt", "1");
        widget->setFilepath("/root/a.txt");
        widget->setResult(HistoryEvent::Succeeded, 1000, allowed, false);
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
        // The event is sent straight to the row, so the test does not depend on where the real
        // pointer is.
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(widget.get(), &enter);
        auto *button = widget->findChild<QPushButton *>("m_getLinkButton");
        EXPECT_EQ(button->isVisible(), allowed);
        EXPECT_TRUE(widget->property("hovered").toBool());
        if (allowed) {
            // The lambda keeps a reference to this list, so the click that emits the signal has to
            // stay inside this block.
            QStringList paths;
            QObject::connect(widget.get(), &HistoryWidget::showGetLinkDialog, [&](const QString &p) { paths << p; });
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_EQ(paths, QStringList{"/root/a.txt"});
        }
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(widget.get(), &leave);
        EXPECT_FALSE(button->isVisible());
        EXPECT_FALSE(widget->property("hovered").toBool());
    }
}

TEST_F(HistoryWidgetTest, ThumbnailIsFetchedOnceAndAMissingOneIsNotAskedAgain)
{
    // Only this file is created with picture data as a last argument; the text file below has
    // none, and its row must end up with the brand's picture.
    const qint64 picture = server.state().createFile(kUser, rootId, "p.jpg", "jpeg", 0, "picture").id;
    const qint64 text = server.state().createFile(kUser, rootId, "t.txt", "text").id;
    {
        auto widget = row("/root/p.jpg", std::to_string(picture));
        widget->updateThumbnail();
        ASSERT_TRUE(::waitFor([&] { return !widget->isDownloadingThumbnail(); }, 10000));
        ASSERT_TRUE(::waitFor([&] { return QFileInfo(widget->thumbnailFile()).size() > 0; }, 10000));
        EXPECT_EQ(widget->thumbnailFile(), thumbFolder() + "/" + QString::number(picture));
        // No file with the "_tmp" suffix may stay behind once the thumbnail has its final name.
        EXPECT_FALSE(QFile::exists(widget->thumbnailFile() + "_tmp"));
        widget->updateThumbnail();
        EXPECT_FALSE(widget->isDownloadingThumbnail()) << "a thumbnail on disk is not fetched again";
    }
    EXPECT_TRUE(QFile::exists(thumbFolder() + "/" + QString::number(picture))) << "outlives its row";
    {
        auto widget = row("/root/t.txt", std::to_string(text));
        widget->updateThumbnail();
        ASSERT_TRUE(::waitFor([&] { return !widget->isDownloadingThumbnail(); }, 10000));
        EXPECT_TRUE(QFile::exists(widget->thumbnailFile())) << "marks the item as having no thumbnail";
        // The log already holds the request for the picture above, so the check compares counts
        // before and after instead of expecting zero.
        const size_t asked = thumbnailRequests();
        widget->updateThumbnail();
        EXPECT_FALSE(widget->isDownloadingThumbnail());
        EXPECT_EQ(thumbnailRequests(), asked);
        EXPECT_EQ(label(*widget, "m_fileIconLabel")->frameShape(), QFrame::StyledPanel) << "the brand's picture";
        // Only requests the removal; the file goes when the row is destroyed at the end of this
        // block, which is why the check stands after it.
        widget->removeThumbnailOnDelete();
    }
    EXPECT_FALSE(QFile::exists(thumbFolder() + "/" + QString::number(text)));
}

TEST_F(HistoryWidgetTest, AFailedDownloadKeepsTheThumbnailItHad)
{
    const qint64 picture = server.state().createFile(kUser, rootId, "p.jpg", "jpeg", 0, "picture").id;
    const QString path = thumbFolder() + "/" + QString::number(picture);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old picture");
    old.close();
    // The old file is in place before the server stops, so the reload below has something to lose
    // when its download fails.
    server.stop();
    auto widget = row("/root/p.jpg", std::to_string(picture));
    // updateThumbnail() would not do here, since it fetches nothing when a thumbnail is already on
    // disk.
    widget->reloadThumbnail();
    ASSERT_TRUE(::waitFor([&] { return !widget->isDownloadingThumbnail(); }, 30000));
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old picture"));
}

// The guid comes from the server: only a single plain name may become a file in the thumbnail
// folder; anything else shows the file-type picture and touches no file.
TEST_F(HistoryWidgetTest, AGuidThatIsNoPlainNameNeverNamesAFile)
{
    // This is the very file that the guid "../victim" would reach if it were simply appended to
    // the folder.
    const QString outside = QDir(thumbFolder()).absoluteFilePath("../victim");
    QFile victim(outside);
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("keep");
    victim.close();
    // The explicit length of 3 keeps the zero byte inside the string. Without it the guid would
    // end after "x" and be an acceptable plain name.
    const std::string guids[] = {"", ".", "..", "../victim", "a/b", "/etc/passwd", std::string("x\0y", 3)};
    for (const std::string &guid : guids) {
        SCOPED_TRACE(guid);
        EXPECT_TRUE(HistoryWidget::thumbnailPath(thumbFolder(), guid).isEmpty());
        {
            auto widget = row("/root/a.png", guid);
            EXPECT_TRUE(widget->thumbnailFile().isEmpty());
            widget->updateThumbnail();
            widget->reloadThumbnail();
            EXPECT_FALSE(widget->isDownloadingThumbnail());
            EXPECT_EQ(label(*widget, "m_fileIconLabel")->frameShape(), QFrame::StyledPanel);
            EXPECT_FALSE(label(*widget, "m_fileIconLabel")->pixmap(Qt::ReturnByValue).isNull());
            // Asks for a removal although the row has no file. The victim is checked after the
            // block, when the destructor has acted on it.
            widget->removeThumbnailOnDelete();
        }
        EXPECT_TRUE(QFile::exists(outside));
    }
    EXPECT_EQ(thumbnailRequests(), 0u);
    // The counterpart to the rejected names: a plain one is still joined to the folder.
    EXPECT_EQ(HistoryWidget::thumbnailPath("/t", "123"), "/t/123");
}
