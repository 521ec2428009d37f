/*
 * Saves unfinished copy orders as a JSON file and reads them back once. Each order's two ends
 * become objects holding the login's protocol, host, port, user, passive flag and security. Paths
 * and names are stored as base64, so Text and Bytes give back any bytes unchanged. KeepCopies
 * writes the list through QSaveFile. TakeKeptCopies reads the file, deletes it, checks the format
 * tag and rebuilds the orders, dropping those with nothing to copy.
 */
#include "transfer/KeptCopies.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <filesystem>

namespace {

// A file whose tag differs yields no orders.
constexpr const char* kFormat = "tidewell-unfinished-copies-1";

// Base64 keeps any bytes inside a JSON string; for example "ab" is stored as "YWI=".
QString Text(const std::string& bytes) { return QString::fromUtf8(QByteArray::fromStdString(bytes).toBase64()); }
std::string Bytes(const QJsonValue& value) { return QByteArray::fromBase64(value.toString().toLatin1()).toStdString(); }

QJsonObject EndObject(const CopyEnd& end)
{
    QJsonObject object;
    // An end without a login is written as an empty object, which EndOf reads back as an end
    // without a login.
    if (!end.login)
        return object;
    const RemoteLogin& login = *end.login;
    // Only Sftp is told apart; any other protocol is written as ftp.
    object[QStringLiteral("protocol")] = login.protocol == RemoteProtocol::Sftp ? QStringLiteral("sftp") : QStringLiteral("ftp");
    object[QStringLiteral("host")] = Text(login.host);
    object[QStringLiteral("port")] = login.port;
    object[QStringLiteral("user")] = Text(login.user);
    object[QStringLiteral("passive")] = login.passive;
    object[QStringLiteral("security")] = static_cast<int>(login.security);
    return object;
}

CopyEnd EndOf(const QJsonObject& object)
{
    CopyEnd end;
    if (object.isEmpty())
        return end;
    RemoteLogin login;
    // Any protocol text other than sftp reads back as Ftp, and a missing passive flag reads as
    // true.
    login.protocol = object[QStringLiteral("protocol")].toString() == QStringLiteral("sftp") ? RemoteProtocol::Sftp : RemoteProtocol::Ftp;
    login.host = Bytes(object[QStringLiteral("host")]);
    login.port = static_cast<std::uint16_t>(object[QStringLiteral("port")].toInt());
    login.user = Bytes(object[QStringLiteral("user")]);
    login.passive = object[QStringLiteral("passive")].toBool(true);
    // A security number outside 0 to PlainOnly leaves the login's default security in place.
    const int security = object[QStringLiteral("security")].toInt();
    if (security >= 0 && security <= static_cast<int>(FtpSecurity::PlainOnly))
        login.security = static_cast<FtpSecurity>(security);
    end.login = std::move(login);
    return end;
}

} // namespace

bool KeepCopies(const std::vector<CopyOrder>& orders, const std::string& file)
{
    // An empty list removes any earlier file; a failed removal is ignored and still returns true.
    if (orders.empty()) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return true;
    }
    QJsonArray list;
    for (const CopyOrder& order : orders) {
        QJsonObject object;
        object[QStringLiteral("source")] = EndObject(order.source);
        object[QStringLiteral("target")] = EndObject(order.target);
        object[QStringLiteral("tree")] = order.tree;
        // Names are bytes: a name that is not UTF-8 comes back as it was.
        object[QStringLiteral("from")] = Text(order.from);
        QJsonArray names;
        for (const std::string& name : order.names)
            names.append(Text(name));
        object[QStringLiteral("names")] = names;
        object[QStringLiteral("into")] = Text(order.into);
        object[QStringLiteral("sourceRegion")] = order.sourceRegion;
        object[QStringLiteral("targetRegion")] = order.targetRegion;
        list.append(object);
    }
    QJsonObject top;
    top[QStringLiteral("format")] = QString::fromLatin1(kFormat);
    top[QStringLiteral("copies")] = list;
    // QSaveFile replaces the file only on commit, so a failed write leaves the earlier file as it
    // was.
    QSaveFile out(QString::fromStdString(file));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write(QJsonDocument(top).toJson(QJsonDocument::Compact));
    return out.commit();
}

std::vector<CopyOrder> TakeKeptCopies(const std::string& file)
{
    std::vector<CopyOrder> orders;
    QFile in(QString::fromStdString(file));
    if (!in.open(QIODevice::ReadOnly))
        return orders;
    // An unreadable or non-object document gives an empty object, and the format check then fails.
    const QJsonObject top = QJsonDocument::fromJson(in.readAll()).object();
    in.close();
    std::error_code ignored;
    // The file is removed before the format is checked, so whatever it held is read back at most
    // once.
    std::filesystem::remove(file, ignored);
    if (top[QStringLiteral("format")].toString() != QString::fromLatin1(kFormat))
        return orders;
    for (const QJsonValue& value : top[QStringLiteral("copies")].toArray()) {
        const QJsonObject object = value.toObject();
        CopyOrder order;
        order.source = EndOf(object[QStringLiteral("source")].toObject());
        order.target = EndOf(object[QStringLiteral("target")].toObject());
        order.tree = object[QStringLiteral("tree")].toBool();
        order.from = Bytes(object[QStringLiteral("from")]);
        for (const QJsonValue& name : object[QStringLiteral("names")].toArray())
            order.names.push_back(Bytes(name));
        order.into = Bytes(object[QStringLiteral("into")]);
        // Masking with 1 keeps the region index to 0 or 1; for example, 3 becomes 1.
        order.sourceRegion = object[QStringLiteral("sourceRegion")].toInt() & 1;
        order.targetRegion = object[QStringLiteral("targetRegion")].toInt() & 1;
        // An order of named files with no names has nothing to copy and is dropped; a tree order
        // needs no names.
        if (!order.tree && order.names.empty())
            continue;
        orders.push_back(std::move(order));
    }
    return orders;
}
