// A collect round in real time against several tavrel-sim instruments at once: on
// pseudo-terminals and device servers (TCP), behind a modem, silent, on a noisy line, busy.

#include <gtest/gtest.h>

#include <unistd.h>

#include <tuple>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <csignal>
#include <map>

#include "driver_download.h"
#include "pg_cluster.h"
#include "real_link.h"

namespace tavrel::test {
namespace {

// The CSV a single `tavrel-cli download` writes from the same instrument.
QByteArray singleDownload(const QString& dir, const QStringList& where) {
    const QString out = QDir(dir).filePath("single.csv");
    QFile::remove(out);
    const CliRun r = runCli(dir, QStringList{"download", "--out", out} + where);
    return r.exit == 0 ? readFile(out) : "single download failed: " + r.out;
}

// The meter's folder: its finished CSVs and anything else in it.
QStringList folder(const QString& out, const QString& meter) {
    return QDir(QDir(out).filePath(meter)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

std::map<QString, QJsonObject> reportOf(const QString& file) {
    std::map<QString, QJsonObject> byName;
    for (const auto& v : QJsonDocument::fromJson(readFile(file)).object()["meters"].toArray())
        byName[v.toObject()["name"].toString()] = v.toObject();
    return byName;
}

TEST(CollectRound, GoodMetersMatchSingleDownloadsAndBadOnesSayWhy) {
    const QStringList start{"--start", "2026-03-01T00:00"};
    SimProcess wired(QStringList{"--channels", "1,2", "--records", "400"} + start);
    SimProcess server(QStringList{"--channels", "1,3,4", "--records", "300"} + start, freePort());
    SimProcess modem(
        QStringList{"--modem", "--connect-delay", "0", "--busy", "999", "--records", "150"} +
        start);
    // Silent for the four sends of the first log block: the first visit fails, the next works.
    SimProcess silent(QStringList{"--fault", "silence@10-13"} + start);
    SimProcess noisy(QStringList{"--fault", "corrupt-crc/3", "--records", "200"} + start);
    auto broken = std::make_unique<SimProcess>(QStringList{"--fault", "corrupt-crc:96@10"} + start,
                                               freePort());
    ASSERT_FALSE(wired.device.isEmpty());
    ASSERT_FALSE(server.device.isEmpty());
    ASSERT_FALSE(broken->device.isEmpty());

    QTemporaryDir dir;
    const QString out = dir.filePath("logs");
    const QString meters = dir.filePath("meters.txt");
    ASSERT_TRUE(writeFile(meters, QStringLiteral("# the round\n"
                                                 "wired   %1\n"
                                                 "server  %2 baud=9600\n"
                                                 "remote  %3 dial=5551234\n"
                                                 "silent  %4\n"
                                                 "noisy   %5\n"
                                                 "broken  %6\n"
                                                 "busy    %3 dial=999\n")
                                      .arg(wired.device, server.device, modem.device, silent.device,
                                           noisy.device, broken->device)
                                      .toUtf8()));
    const QStringList round{
        "collect", "--meters", meters, "--out-dir", out, "--report", dir.filePath("report.json")};

    const CliRun first =
        runCli(dir.path(), round + QStringList{"--retries", "1", "--backoff", "0.2"});
    EXPECT_EQ(first.exit, 2) << first.out.constData() << first.err.constData();
    auto report = reportOf(dir.filePath(QStringLiteral("report.json")));
    ASSERT_EQ(report.size(), 7u) << first.out.constData();
    const QRegularExpression finished("^\\d{4}-\\d\\d-\\d\\d_\\d{4}\\.csv$");
    // The same instruments without their faults, for the single downloads.
    SimProcess clean(QStringList{"--records", "200"} + start);
    SimProcess cleanDefault(start);
    using Good = std::tuple<const char*, QStringList, int, int>;
    for (const auto& [name, where, retries, baud] :
         {Good{"wired", {"--port", wired.device}, 0, 38400},
          Good{"server", {"--port", server.device}, 0, 9600},
          Good{"remote", {"--port", modem.device, "--dial", "5551234"}, 0, 38400},
          Good{"silent", {"--port", cleanDefault.device}, 1, 38400},
          Good{"noisy", {"--port", clean.device}, -1, 38400}}) {
        const QJsonObject r = report[QLatin1String(name)];
        EXPECT_EQ(r["result"].toString(), "ok") << name;
        EXPECT_EQ(r["baud"].toInt(), baud) << name;
        // At least every log byte (8 a value) and its request crossed the line.
        EXPECT_GT(r["bytes"].toDouble(), r["records"].toInt() * 8) << name;
        if (retries >= 0) {
            EXPECT_EQ(r["retries"].toInt(), retries) << name;
        }
        const QStringList files = folder(out, name);
        ASSERT_EQ(files.size(), 1) << name << " " << files.join(u' ').toStdString();
        EXPECT_TRUE(finished.match(files[0]).hasMatch()) << files[0].toStdString();
        const QByteArray collected =
            readFile(QDir(out).filePath(QLatin1String(name) + u'/' + files[0]));
        EXPECT_EQ(r["records"].toInt(), collected.count('\n') - 1) << name;
        const QByteArray single = singleDownload(dir.path(), where);
        EXPECT_EQ(collected, single) << name << single.left(300).constData();
    }
    // The wired meter's log through the driver the window uses: the same bytes again.
    sim::SimulatedLineOptions window;
    window.meter.log.channels = {1, 2};
    window.meter.log.records = 400;
    window.meter.log.start = QDateTime(QDate(2026, 3, 1), QTime(0, 0));
    ASSERT_EQ(driverDownload(window, QDate::currentDate(), dir.filePath("window.csv")), 0);
    EXPECT_EQ(readFile(dir.filePath("window.csv")),
              readFile(QDir(out).filePath("wired/" + folder(out, "wired").value(0))));
    using Bad = std::tuple<const char*, const char*>;
    // The instrument counts requests over both visits: the second meets bad CRCs from its
    // channel pass on.
    for (const auto& [name, cause] : {Bad{"broken", "reading the set-up of channel 8: bad CRC"},
                                      Bad{"busy", "dialing 999: busy"}}) {
        const QJsonObject r = report[QLatin1String(name)];
        EXPECT_EQ(r["result"].toString(), "failed") << name;
        EXPECT_EQ(r["cause"].toString(), QLatin1String(cause)) << name;
        EXPECT_EQ(r["retries"].toInt(), 1) << name;
        EXPECT_EQ(folder(out, name), QStringList{}) << name;  // no CSV, no leftovers
        const QRegularExpression line(
            QStringLiteral("\\n%1 +failed +0 +[0-9.]+ +1 +[0-9]+ +[0-9]+  %2\\n")
                .arg(QLatin1String(name), QLatin1String(cause)));
        EXPECT_TRUE(line.match(QString::fromUtf8(first.out)).hasMatch()) << first.out.constData();
        EXPECT_TRUE(first.err.contains(QByteArray(name) + ": failed (")) << first.err.constData();
    }

    // The broken instrument is mended; a plain rerun visits only the meters that failed.
    const quint16 port = broken->port;
    broken.reset();
    SimProcess mended(start, port);
    const CliRun second = runCli(dir.path(), round + QStringList{"--retries", "0"});
    EXPECT_EQ(second.exit, 2) << second.out.constData();
    report = reportOf(dir.filePath("report.json"));
    for (const char* name : {"wired", "server", "remote", "silent", "noisy"})
        EXPECT_EQ(report[QLatin1String(name)]["result"].toString(), "skipped") << name;
    EXPECT_EQ(report["broken"]["result"].toString(), "ok");
    EXPECT_EQ(folder(out, "broken").size(), 1);
    EXPECT_EQ(report["busy"]["result"].toString(), "failed");

    // --force visits a collected meter again; --only limits the round.
    const CliRun third =
        runCli(dir.path(), round + QStringList{"--force", "--only", "wired", "--keep-traces"});
    EXPECT_EQ(third.exit, 0) << third.out.constData() << third.err.constData();
    report = reportOf(dir.filePath("report.json"));
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report["wired"]["result"].toString(), "ok");
    // Its trace lies beside its CSV, for support.
    const QStringList traces = folder(out, "wired").filter(".trace");
    ASSERT_EQ(traces.size(), 1) << folder(out, "wired").join(u' ').toStdString();
    EXPECT_TRUE(readFile(QDir(out).filePath(QStringLiteral("wired/") + traces[0]))
                    .startsWith("# tavrel trace 1"));
}

TEST(CollectRound, ThePhoneBookThroughOneModem) {
    SimProcess modem({"--modem", "--connect-delay", "0", "--slave", "7"});
    QTemporaryDir dir;
    QByteArray ini =
        "[Commport]=1\r\n[CommBaud]=38400\r\n[CommFlow]=Hardware\r\n[CommSlaveID]=007\r\n"
        "[DownloadSaveFile]=Logdata.csv\r\n";
    const char* book[10][2] = {{"111", "Pump house"}};
    for (int k = 0; k < 10; ++k) {
        ini += "[Item#]= " + QByteArray::number(k + 1) +
               "\r\n[ItemPhone#]=" + (book[k][0] != nullptr ? book[k][0] : " ") +
               "\r\n[ItemDescription]=" + (book[k][1] != nullptr ? book[k][1] : " ") + "\r\n";
    }
    ASSERT_TRUE(writeFile(dir.filePath("Tavreldwn.ini"), ini));
    // Under strace: the finished log is on the disk (fsync) before its rename, and the rename
    // is on the disk (the folder's fsync) before the round says so.
    const QString calls = dir.filePath("calls.txt");
    const CliRun r = runCli(dir.path(),
                            {"collect", "--book", "Tavreldwn.ini", "--port", modem.device,
                             "--retries", "0", "--out-dir", "logs"},
                            {}, {"strace", "-f", "-y", "-e", "trace=fsync,rename", "-o", calls});
    EXPECT_EQ(r.exit, 0) << r.out.constData() << r.err.constData();
    // The description is the meter's name; its folder keeps the blank as %20.
    const QStringList logs = folder(dir.filePath("logs"), "Pump%20house");
    ASSERT_EQ(logs.size(), 1);
    QStringList order;
    for (const QByteArray& line : readFile(calls).split('\n')) {
        if (line.contains("fsync(") && line.contains(".part>")) order << "fsync part";
        if (line.contains("rename(") && line.contains(logs[0].toUtf8() + "\"")) order << "rename";
        if (line.contains("fsync(") && line.contains("/logs/Pump%20house>")) order << "fsync dir";
    }
    EXPECT_EQ(order, (QStringList{"fsync part", "rename", "fsync dir"}));
}

// Mistakes in the set-up and on the command line are said at once as such (exit 64, nothing
// visited or retried); meter names in Hangul keep the summary's columns in line (two cells a
// syllable).
TEST(CollectRound, SetUpMistakesAndWideNames) {
    QTemporaryDir dir;
    using Case = std::tuple<const char*, QStringList, const char*>;
    const QStringList round{"collect", "--meters", "m.txt", "--out-dir", "logs"};
    const std::vector<Case> cases{
        {"north tcp://host\n", round, "m.txt:1: tcp://host is not tcp://HOST:PORT"},
        {"a /dev/null\nnorth tcp://:4001\n", round, "m.txt:2: tcp://:4001 is not"},
        {"north tcp://h:70000\n", round, "m.txt:1: tcp://h:70000 is not"},
        {"ok /dev/null\nnot-ok /dev/null slave=999\n", round, "m.txt:2: slave=999"},
        {"north /dev/null\n",
         {"collect", "--meters", "m.txt", "--out-dir", "/sys/kernel"},
         "cannot write into the folder /sys/kernel"},
        {"", {"collect"}, "--book FILE or --meters FILE"},
        {"", {"collect", "--meters", "missing.txt"}, "cannot read missing.txt"},
        {"", round + QStringList{"--parallel", "0"}, "--parallel"},
        {"", round + QStringList{"--book", "Tavreldwn.ini"}, "--book FILE or"},
        {"", {"collect", "--book", "none.ini"}, "no settings file none.ini"},
        {"", {"download", "--force"}, "--force go with collect only"},
    };
    for (const auto& [meters, args, said] : cases) {
        ASSERT_TRUE(writeFile(dir.filePath("m.txt"), meters));
        QElapsedTimer t;
        t.start();
        const CliRun r = runCli(dir.path(), args);
        EXPECT_EQ(r.exit, 64) << said;
        EXPECT_TRUE(r.err.contains(said)) << r.err.constData();
        EXPECT_LT(t.elapsed(), 10000) << said;
    }
    ASSERT_TRUE(
        writeFile(dir.filePath("m.txt"), "정수장 /dev/tavrel-none-1\nnorth /dev/tavrel-none-2\n"));
    const CliRun r = runCli(dir.path(), {"collect", "--meters", "m.txt", "--retries", "0"});
    EXPECT_TRUE(r.out.contains("\n정수장 failed")) << r.out.constData();
    EXPECT_TRUE(r.out.contains("\nnorth  failed")) << r.out.constData();
}

// A round into the archive, twice: the first visit reads the whole log, the second only what
// is new; a forced second in the same minute writes a log of its own beside the first. The
// meter's name is any text, in every command and folder (on the status page: the soak's, and
// the fleet's page in a browser). The reading commands work for a user who
// may only read the archive; an archive that cannot be reached fails the run (exit 2) in one
// line without the password, within its connect time.
TEST(CollectRound, IntoTheArchiveNewRecordsOnly) {
    SimProcess sim({"--channels", "1,2", "--records", "150", "--start", "2026-11-20T00:00"});
    QTemporaryDir dir;
    const QString name = QString::fromUtf8("FT-101/A \"old\" <&> 정수장");
    const QString folderOf = QString::fromUtf8("FT-101%2FA%20%22old%22%20%3C%26%3E%20정수장");
    ASSERT_TRUE(writeFile(
        dir.filePath("meters.txt"),
        QStringLiteral("\"FT-101/A \\\"old\\\" <&> 정수장\" %1\n").arg(sim.device).toUtf8()));
    const QStringList round{"collect", "--meters", "meters.txt", "--archive",
                            "a.db",    "--force",  "--out-dir",  "logs"};
    const CliRun first = runCli(dir.path(), round);
    EXPECT_EQ(first.exit, 0) << first.out.constData() << first.err.constData();
    EXPECT_TRUE(first.out.contains("300 new, 0 known, full (first visit)"))
        << first.out.constData();
    const CliRun second = runCli(dir.path(), round);
    EXPECT_TRUE(second.out.contains("0 new, 12 known, new-only")) << second.out.constData();
    const QStringList logs = folder(dir.filePath("logs"), folderOf);
    ASSERT_EQ(logs.size(), 2) << logs.join(' ').toStdString();
    EXPECT_NE(readFile(dir.filePath("logs/" + folderOf + "/" + logs[0])),
              readFile(dir.filePath("logs/" + folderOf + "/" + logs[1])));
    const CliRun listed = runCli(dir.path(), {"meters", "--archive", "a.db"});
    EXPECT_TRUE(listed.out.contains(name.toUtf8())) << listed.out.constData();
    EXPECT_TRUE(listed.out.contains("     300 ")) << listed.out.constData();
    // --to a date takes in the whole of that day: 96 records of the 20th, 54 of the 21st.
    const CliRun day = runCli(dir.path(), {"export", "--archive", "a.db", "--meter", name, "--from",
                                           "2026-11-21", "--to", "2026-11-21", "--out", "day.csv"});
    EXPECT_EQ(day.exit, 0) << day.err.constData();
    EXPECT_TRUE(day.out.startsWith("54 records")) << day.out.constData();
    const CliRun drawn = runCli(dir.path(), {"plot", "--archive", "a.db", "--meter", name});
    EXPECT_EQ(drawn.exit, 0) << drawn.err.constData();
    EXPECT_TRUE(QFile::exists(dir.filePath(folderOf + ".png")));
    const CliRun conflicts = runCli(dir.path(), {"conflicts", "--archive", "a.db"});
    EXPECT_EQ(conflicts.exit, 0) << conflicts.err.constData();
    EXPECT_EQ(conflicts.out, "meter\tseries\tstamp\tchannel\tcaption\tarchived\toffered\tvisit\n");
    if (::geteuid() == 0) {
        // As a user who may read the archive and its folder, not write them.
        ASSERT_TRUE(
            QFile::setPermissions(dir.filePath("a.db"), QFile::ReadOwner | QFile::ReadOther));
        ASSERT_TRUE(QFile::setPermissions(
            dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        const QStringList nobody{"runuser", "-u", "nobody", "--"};
        for (const QStringList& args :
             {QStringList{"meters", "--archive", "a.db"},
              {"status", "--archive", "a.db"},
              {"export", "--archive", "a.db", "--meter", name, "--out",
               QDir::temp().filePath(QStringLiteral("tavrel-nobody-%1.csv").arg(::getpid()))}}) {
            const CliRun r = runCli(dir.path(), args, {}, nobody);
            EXPECT_EQ(r.exit, 0) << args.join(' ').toStdString() << ": " << r.err.constData();
        }
        const CliRun write = runCli(
            dir.path(), {"download", "--archive", "a.db", "--meter", "x", "--port", sim.device}, {},
            nobody);
        EXPECT_EQ(write.exit, 2) << write.err.constData();
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::remove(
            QDir::temp().filePath(QStringLiteral("tavrel-nobody-%1.csv").arg(::getpid())));
    }
    // A server that takes the connection and never answers, and a port where nothing listens.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString mute =
        QStringLiteral("postgresql://tavrel:s3cret@127.0.0.1:%1/db?connect_timeout=2")
            .arg(silent.serverPort());
    const QString closed =
        QStringLiteral("postgresql://tavrel:s3cret@127.0.0.1:%1/db").arg(freePort());
    using Failure = std::tuple<QStringList, int>;  // command, exit
    for (const auto& [args, exit] :
         {Failure{{"meters", "--archive", mute}, 2}, Failure{{"status", "--archive", closed}, 2},
          Failure{{"collect", "--meters", "meters.txt", "--archive", mute}, 2},
          Failure{{"download", "--archive", closed, "--meter", "x", "--port", sim.device}, 2},
          Failure{{"export", "--archive", mute, "--meter", "x", "--out", "x.csv"}, 3}}) {
        QElapsedTimer t;
        t.start();
        const CliRun r = runCli(dir.path(), args);
        EXPECT_EQ(r.exit, exit) << args.join(' ').toStdString() << r.err.constData();
        EXPECT_FALSE(r.err.contains("s3cret")) << r.err.constData();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
        EXPECT_LT(t.elapsed(), 30000) << args.join(' ').toStdString();
    }
}

// The fleet: collectors on other PCs share one PostgreSQL. Each has its own meters file; the six
// device servers both can reach are visited once between them, each record stored once.
class Fleet : public ::testing::Test {
  protected:
    void SetUp() override {
        QString why = pg.start();
        ASSERT_TRUE(why.isEmpty()) << why.toStdString();
        db = pg.freshDatabase();
    }
    QProcess* collector(const QString& meters, const QString& name) {
        EXPECT_TRUE(writeFile(dir.filePath(name + ".txt"), meters.toUtf8()));
        auto* p = new QProcess;
        p->setWorkingDirectory(dir.path());
        p->start(binary("/cli/tavrel-cli"), {"collect", "--meters", name + ".txt", "--archive", db,
                                             "--no-csv", "--retries", "0", "--out-dir", name});
        processes.emplace_back(p);
        return p;
    }
    // Visits of each meter with their results, and the records stored per meter.
    std::map<QString, QStringList> visits() {
        std::map<QString, QStringList> out;
        QSqlDatabase c = QSqlDatabase::addDatabase("QPSQL", "check");
        const QUrl url(db);
        c.setHostName(QUrlQuery(url).queryItemValue("host"));
        c.setUserName(url.userName());
        c.setDatabaseName(url.path().mid(1));
        EXPECT_TRUE(c.open());
        QSqlQuery q(c);
        q.exec(
            QStringLiteral("SELECT m.name, v.result, (SELECT COUNT(*) FROM records r JOIN series "
                           "s ON s.id = r.series_id WHERE s.meter_id = m.id) FROM visits v JOIN "
                           "meters m ON m.id = v.meter_id ORDER BY v.id"));
        while (q.next())
            out[q.value(0).toString()] << q.value(1).toString() + u'/' + q.value(2).toString();
        c.close();
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase("check");
        return out;
    }
    PgCluster pg;
    QString db;
    QTemporaryDir dir;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(Fleet, TwoCollectorsVisitEachMeterOnce) {
    std::vector<std::unique_ptr<SimProcess>> shared;
    std::vector<std::unique_ptr<SimProcess>> own;
    QString a;
    QString b;
    for (int i = 0; i < 6; ++i) {
        shared.push_back(std::make_unique<SimProcess>(QStringList{"--records", "60"}, freePort()));
        a += QStringLiteral("shared%1 %2\n").arg(i).arg(shared.back()->device);
        b += QStringLiteral("shared%1 %2\n").arg(i).arg(shared.back()->device);
        own.push_back(std::make_unique<SimProcess>(QStringList{"--records", "60"}));
        (i < 3 ? a : b) += QStringLiteral("own%1 %2\n").arg(i).arg(own.back()->device);
    }
    SimProcess silent(QStringList{"--fault", "silence"});
    a += QStringLiteral("dead %1\n").arg(silent.device);
    QProcess* first = collector(a, "a");
    QProcess* second = collector(b, "b");
    ASSERT_TRUE(first->waitForFinished(120000) && second->waitForFinished(120000));
    EXPECT_EQ(first->exitCode(), 2) << first->readAllStandardOutput().constData();
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardOutput().constData();
    auto seen = visits();
    EXPECT_EQ(seen["dead"], QStringList{"failed/0"});
    seen.erase("dead");
    ASSERT_EQ(seen.size(), 12u);
    for (const auto& [meter, list] : seen)
        EXPECT_EQ(list, QStringList{"ok/240"}) << meter.toStdString();

    // The morning's status page, opened in a real browser: the failed meter first, a row and a
    // strip of nights for every meter, tonight green or red.
    const CliRun status = runCli(dir.path(), {"status", "--archive", db, "--html", "status.html"});
    EXPECT_EQ(status.exit, 2) << status.out.constData();
    const QString page = dir.filePath("status.html");
    QProcess chromium;
    const QStringList headless{"--headless", "--no-sandbox", "--disable-gpu"};
    chromium.start("chromium",
                   headless + QStringList{"--dump-dom", QUrl::fromLocalFile(page).toString()});
    ASSERT_TRUE(chromium.waitForFinished(60000));
    const QString dom = QString::fromUtf8(chromium.readAllStandardOutput());
    static const QRegularExpression name(QStringLiteral("<td class=\"name w\">([^<]+)</td>"));
    QStringList rows;
    for (auto it = name.globalMatch(dom); it.hasNext();) rows << it.next().captured(1);
    ASSERT_EQ(rows.size(), 13) << dom.toStdString();
    EXPECT_EQ(rows[0], "dead");
    EXPECT_EQ(dom.count("<div class=\"strip\">"), 13);
    const QString shot = dir.filePath("status.png");
    chromium.start("chromium", headless + QStringList{QStringLiteral("--screenshot=") + shot,
                                                      "--window-size=1300,560",
                                                      QUrl::fromLocalFile(page).toString()});
    ASSERT_TRUE(chromium.waitForFinished(60000));
    QImage picture(shot);
    ASSERT_FALSE(picture.isNull());
    std::map<QRgb, int> colours;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) ++colours[picture.pixel(x, y) & 0xFFFFFF];
    const int red = colours[0xD63B30];
    const int green = colours[0x2E9D4F];
    // Tonight's cell of twelve meters is green, one red (plus the legend's sample of each).
    EXPECT_GT(green, 12 * 6 * 18 / 2);
    EXPECT_GT(red, 6 * 18 / 2);
    // TAVREL_KEEP_STATUS_SHOT=FILE keeps the picture (docs/screenshots/status.png).
    if (qEnvironmentVariableIsSet("TAVREL_KEEP_STATUS_SHOT"))
        QFile::copy(shot, qEnvironmentVariable("TAVREL_KEEP_STATUS_SHOT"));
}

// A collector killed with SIGKILL in the middle of a visit: its claim goes with it, nothing of
// that visit is stored but the visit itself, shown as interrupted, and the other collector,
// waiting for the claim, collects the meter.
TEST_F(Fleet, AKilledCollectorsMeterIsCollectedByTheOther) {
    SimProcess slow(QStringList{"--baud", "1200", "--channels", "1", "--records", "150"},
                    freePort());
    const QString meters = QStringLiteral("slow %1 baud=1200\n").arg(slow.device);
    QProcess* doomed = collector(meters, "a");
    ASSERT_TRUE(doomed->waitForStarted());
    QTest::qWait(2500);  // well into its block pass at 1200 baud
    QProcess* other = collector(meters, "b");
    QTest::qWait(500);
    ::kill(static_cast<pid_t>(doomed->processId()), SIGKILL);
    ASSERT_TRUE(other->waitForFinished(120000));
    const QByteArray said = other->readAllStandardOutput();
    EXPECT_EQ(other->exitCode(), 0) << said.constData();
    EXPECT_EQ(visits()["slow"], (QStringList{"interrupted/150", "ok/150"}));
    // It waited quietly: said once, asked again now and then, no server notices.
    EXPECT_LE(said.count("another collector is visiting it; waiting"), 1) << said.constData();
    EXPECT_LE(said.count("slow: visiting"), 1) << said.constData();
    EXPECT_FALSE(other->readAllStandardError().contains("NOTICE"));
}

// A scheduler's stop (SIGTERM) mid-download: the visit closes its port at once, nothing
// half-written stays, the summary and report still come, the folder's lock is released.
TEST(CollectRound, StopsCleanlyWhenTerminated) {
    SimProcess slow({"--baud", "1200", "--records", "3000"});
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(
        dir.filePath("meters.txt"),
        QStringLiteral("slow %1 baud=1200\nlater %1 baud=1200\n").arg(slow.device).toUtf8()));
    QProcess p;
    p.setWorkingDirectory(dir.path());
    p.start(binary("/cli/tavrel-cli"),
            {"collect", "--meters", "meters.txt", "--out-dir", "logs", "--report", "report.json"});
    QByteArray err;
    for (int i = 0; i < 100 && !err.contains("slow: visiting"); ++i) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("slow: visiting")) << err.constData();
    QTest::qWait(1500);  // well into the first log block at 1200 baud
    QElapsedTimer t;
    t.start();
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 2);
    const QByteArray out = p.readAllStandardOutput();
    EXPECT_TRUE(out.contains("the round was stopped")) << out.constData();
    EXPECT_TRUE(out.contains("not visited: the round was stopped")) << out.constData();
    EXPECT_EQ(folder(dir.filePath("logs"), "slow"), QStringList{});
    EXPECT_FALSE(QFile::exists(dir.filePath("logs/.tavrel-collect.lock")));
    EXPECT_EQ(reportOf(dir.filePath("report.json")).size(), 2u);
}

}  // namespace
}  // namespace tavrel::test
