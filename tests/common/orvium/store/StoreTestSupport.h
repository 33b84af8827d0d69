#pragma once

// Helpers shared by the item-store tests: a second connection to inspect a database file, and
// the sqlite3 command-line tool as an independent writer.

#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <string>
#include <vector>

namespace StoreTest {

// A path in a folder of the running test's own: the cases of one executable share its HOME when
// run together, and must not open each other's databases.
inline std::string databasePath(const std::string &name)
{
    QString folder = QDir::homePath();
    if (const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info()) {
        folder += "/" + QString::fromUtf8(test->test_suite_name()) + "." + QString::fromUtf8(test->name());
        QDir().mkpath(folder);
    }
    return (folder + "/" + QString::fromStdString(name)).toStdString();
}

inline std::string fixturePath(const std::string &name)
{
    return std::string(SYNC_TEST_FIXTURES) + "/orvium/store/" + name;
}

// A second connection on the same file, as another process would see it.
class Inspector
{
public:
    explicit Inspector(const std::string &path) { sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr); }
    ~Inspector() { sqlite3_close(m_db); }
    Inspector(const Inspector &) = delete;
    Inspector &operator=(const Inspector &) = delete;

    // Every row of a query, each column as text ("NULL" for NULL).
    std::vector<std::vector<std::string>> rows(const std::string &sql) const
    {
        std::vector<std::vector<std::string>> result;
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            return {{"error: " + std::string(sqlite3_errmsg(m_db))}};
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const unsigned char *text = sqlite3_column_text(statement, i);
                row.push_back(text ? reinterpret_cast<const char *>(text) : "NULL");
            }
            result.push_back(row);
        }
        sqlite3_finalize(statement);
        return result;
    }
    std::string value(const std::string &sql) const
    {
        const auto all = rows(sql);
        return all.empty() || all.front().empty() ? std::string("<none>") : all.front().front();
    }
    bool execute(const std::string &sql) const { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

private:
    sqlite3 *m_db = nullptr;
};

// Runs an SQL script through the sqlite3 command-line tool; true when it exited cleanly.
inline bool runSqliteScript(const std::string &databasePath, const std::string &scriptPath)
{
    QFile script(QString::fromStdString(scriptPath));
    if (!script.open(QIODevice::ReadOnly))
        return false;
    QProcess process;
    process.start("sqlite3", {"-bail", QString::fromStdString(databasePath)});
    if (!process.waitForStarted(10000))
        return false;
    process.write(script.readAll());
    process.closeWriteChannel();
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace StoreTest
