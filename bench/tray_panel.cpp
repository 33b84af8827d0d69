// bench_tray_panel [FILES...]
//
// One refresh of FILES small downloads (default 10 000) reported to the tray as the engine does:
// per file "DOWNLOADING", the transfer's start and data, "DOWNLOADED" and its history event,
// through the notify controller into the real tray icon and its panel (shown, offscreen). Prints
// the events handled per second, the panel's list updates and paint events, and the process's
// CPU time while the tray then idles for two seconds.
#include "app/common/AppConfig.h"
#include "app/common/BrandLoader.h"
#include "app/common/BrandingInterface.h"
#include "bench/BenchSupport.h"
#include "bench/TrayBench.h"
#include "common/client/ClientConfig.h"
#include "common/event/HistoryEvent.h"
#include "common/utils/PlatformAdapter.h"
#include "components/notifycontroller/NotifyController.h"
#include "widgets/trayicon/ClientTrayIcon.h"
#include "widgets/trayicon/TrayWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
    long paints = 0;
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    QApplication app(argc, argv);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {10000};

    int failure = 0;
    TrayBench bench = setUpTrayBench("bench_tray_panel", home.path(), failure);
    if (failure)
        return failure;
    BrandingInterface *brand = bench.brand;
    std::unique_ptr<ClientConfig> &config = bench.config;

    for (const int files : counts) {
        ClientTrayIcon tray(brand, *config);
        std::unique_ptr<NotifyController> notify = NotifyControllerUtils::getNotifyController(&tray, brand, config.get());
        notify->setupUser();
        notify->setupHistoryStore();
        tray.setState(TrayNotifyableInterface::Online);
        tray.panel()->show();
        PaintCounter counter;
        app.installEventFilter(&counter);

        QElapsedTimer timer;
        timer.start();
        long events = 0;
        // The longest stretch in which the event loop could not run: what a user would feel.
        QElapsedTimer sinceLoop;
        sinceLoop.start();
        qint64 longestPause = 0;
        const auto handled = [&] {
            // The event loop runs between messages, as it does between the listener's signals.
            if (++events % 50 == 0) {
                longestPause = std::max(longestPause, sinceLoop.elapsed());
                QCoreApplication::processEvents();
                longestPause = std::max(longestPause, sinceLoop.elapsed());
                sinceLoop.restart();
            }
        };
        notify->syncStatusChanged({{"status", 0}});
        handled();
        const std::string root = config->getRootFolderPath();
        for (int i = 0; i < files; ++i) {
            const QString id = QString::number(100000 + i);
            const QString name = QString("file%1.txt").arg(i);
            notify->sourceItemStatusChanged({{"ID", id}, {"itemName", name}, {"activityType", "DOWNLOADING"}});
            handled();
            notify->transportStatusChanged(
                {{"item", id}, {"itemName", name}, {"size", "2048"}, {"activityType", "RECEIVE_DATA_BEGIN"}});
            handled();
            notify->transportStatusChanged(
                {{"item", id}, {"itemName", name}, {"size", "2048"}, {"activityType", "DATA_RECEIVED"}});
            handled();
            notify->sourceItemStatusChanged({{"ID", id}, {"itemName", name}, {"activityType", "DOWNLOADED"}});
            handled();
            Corvane::HistoryEvent history(id.toStdString(), root + "/" + name.toStdString(),
                                          Corvane::HistoryEvent::LocalAdd);
            history.setResult(Corvane::HistoryEvent::Succeeded);
            notify->historyEventReceived(history);
            handled();
        }
        notify->syncStatusChanged({{"status", 1}});
        handled();
        QCoreApplication::processEvents();
        const double elapsed = Bench::seconds(timer);

        const double cpuBefore = cpuSeconds();
        idle(2000);
        const double idleCpu = cpuSeconds() - cpuBefore;
        app.removeEventFilter(&counter);

        std::printf("files %d: %ld events in %.2f s, %.0f events/s, %d panel list updates (%.1f/s), %ld paint events, "
                    "longest pause of the event loop %lld ms, %d recent rows, idle CPU %.1f%% over 2 s\n",
                    files, events, elapsed, events / elapsed, tray.panelUpdates(), tray.panelUpdates() / elapsed,
                    counter.paints, longestPause, tray.panel()->recentRowCount(), idleCpu / 2.0 * 100.0);
        notify->closeHistoryStore();
    }
    return 0;
}
