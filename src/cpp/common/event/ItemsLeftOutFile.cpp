/*
 * Stores the set as a head line and item lines, and reads it back only as a whole. The count in
 * the head is what proves completeness: read compares it with the items it gathered and gives
 * nothing if they differ. The digest is stored and returned as text and never computed or compared
 * here, and readDigest gets it without reading the items.
 */
#include "common/event/ItemsLeftOutFile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace Corvane {

namespace {

// Limits how much is read for the head. A longer first line would be cut, fail to parse and count
// as a head without digest or count.
constexpr qint64 kLongestFirstLine = 4096;

QJsonObject readLine(const QByteArray &line)
{
    return QJsonDocument::fromJson(line).object();
}

} // namespace

std::string ItemsLeftOutFile::path(const std::string &cacheFolder)
{
    return cacheFolder + "/items_left_out.jsonl";
}

std::string ItemsLeftOutFile::readDigest(const std::string &file)
{
    QFile in(QString::fromStdString(file));
    if (!in.open(QIODevice::ReadOnly))
        return std::string();
    return readLine(in.readLine(kLongestFirstLine)).value("digest").toString().toStdString();
}

bool ItemsLeftOutFile::read(const std::string &file, std::string &digest, std::vector<ExcludedItemInfo> &items)
{
    digest.clear();
    items.clear();
    QFile in(QString::fromStdString(file));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject head = readLine(in.readLine(kLongestFirstLine));
    // Without a count this is -1, which no list size equals, so the file is refused even if it has
    // no items.
    const qint64 count = qint64(head.value("count").toDouble(-1));
    while (!in.atEnd()) {
        const QJsonObject line = readLine(in.readLine());
        ExcludedItemInfo info;
        info.itemId = line.value("ID").toString().toStdString();
        info.itemName = line.value("itemName").toString().toStdString();
        info.reason = ExcludedItemReasonType(line.value("excludedReason").toInt());
        info.isFolder = line.value("isFolder").toBool();
        // A line that does not parse has no id and is passed over, which leaves the items short of
        // the count.
        if (!info.itemId.empty())
            items.push_back(std::move(info));
    }
    // A file cut short is no set the engine can go by.
    if (count != qint64(items.size())) {
        // The digest is still empty at this point, as it is taken from the head only after the
        // count fits.
        items.clear();
        return false;
    }
    digest = head.value("digest").toString().toStdString();
    return true;
}

bool ItemsLeftOutFile::write(const std::string &file, const std::string &digest,
                             const std::vector<ExcludedItemInfo> &items)
{
    QSaveFile out(QString::fromStdString(file));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const auto line = [&out](const QJsonObject &object) {
        // Compact JSON escapes line breaks inside strings, so a name containing one still takes a
        // single line.
        const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
        return out.write(text) == text.size();
    };
    bool written = line({{"count", qint64(items.size())}, {"digest", QString::fromStdString(digest)}});
    for (const ExcludedItemInfo &info : items) {
        if (!written)
            break;
        // The activity type and the local path are not stored; after reading they have their
        // defaults.
        written = line({{"ID", QString::fromStdString(info.itemId)},
                        {"excludedReason", int(info.reason)},
                        {"isFolder", info.isFolder},
                        {"itemName", QString::fromStdString(info.itemName)}});
    }
    if (!written) {
        // Gives up the new file, so an earlier one stays as it was.
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

} // namespace Corvane
