#include "accounts/AccountList.h"

#include "core/Logging.h"
#include "core/PrivateFile.h"

#include <QDir>
#include <algorithm>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace velkarin {

namespace {

constexpr qint64 maxFileBytes = 256 * 1024;
constexpr int formatVersion = 1;

bool isValidId(const QString &id)
{
    static const QRegularExpression pattern(u"^[a-z0-9]{1,32}$"_s);
    return pattern.match(id).hasMatch();
}

Account defaultAccount(const QProcessEnvironment &env)
{
    const GitHubEndpoints endpoints = GitHubEndpoints::fromEnvironment(env);
    return Account{QString::fromLatin1(Account::defaultId), endpoints.apiBase(), endpoints.webBase(), {}, {}, {}};
}

bool environmentSetsHost(const QProcessEnvironment &env)
{
    return !env.value(u"VELKARIN_GITHUB_API_URL"_s).isEmpty() || !env.value(u"VELKARIN_GITHUB_WEB_URL"_s).isEmpty();
}

} // namespace

QString AccountList::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/velkarin/accounts.json"_s;
}

AccountList AccountList::load(const QProcessEnvironment &env)
{
    AccountList list;
    // It says where tokens are sent: only a file nobody else may have written (0600) is read.
    const PrivateFile::Contents file = PrivateFile::read(filePath(), maxFileBytes, PrivateFile::OthersMayRead::Refused);
    bool saved = false;
    if (file.state == PrivateFile::Contents::State::Read) {
        std::optional<QList<Account>> accounts = decode(file.bytes);
        saved = accounts.has_value();
        if (saved) {
            list.m_accounts = std::move(*accounts);
            list.m_preferences = decodePreferences(file.bytes);
        }
        else
            qCWarning(lcCache, "Velkarin: the list of accounts in %s is damaged; using github.com until it is saved again",
                      qUtf8Printable(filePath()));
    } else if (file.state == PrivateFile::Contents::State::Unusable) {
        qCWarning(lcCache, "Velkarin: the list of accounts in %s is not used (%s)", qUtf8Printable(filePath()),
                  qUtf8Printable(file.problem));
    }
    // A saved list may be empty: the user removed every account.
    if (!saved)
        list.m_accounts = {defaultAccount(QProcessEnvironment())};
    list.m_fallback = !saved && file.state != PrivateFile::Contents::State::Absent;
    if (environmentSetsHost(env) && !list.m_accounts.isEmpty()) {
        // The account the variables were meant for: the earlier single one.
        // Another one put first since must not have its token sent there.
        auto target = std::find_if(list.m_accounts.begin(), list.m_accounts.end(), [](const Account &account) {
            return account.id == QLatin1StringView(Account::defaultId);
        });
        if (target == list.m_accounts.end())
            target = list.m_accounts.begin();
        list.m_savedFirst = *target;
        const GitHubEndpoints endpoints = GitHubEndpoints::fromEnvironment(env);
        list.m_otherHost = target->apiBase != endpoints.apiBase() || target->webBase != endpoints.webBase();
        if (list.m_otherHost)
            target->login.clear(); // another host: whoever it was there is not known here
        target->apiBase = endpoints.apiBase();
        target->webBase = endpoints.webBase();
        list.m_hostFromEnvironment = true;
    }
    return list;
}

bool AccountList::save() const
{
    const QString path = filePath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        qCWarning(lcCache, "Velkarin: the list of accounts was not saved: %s cannot be made", qUtf8Printable(folder));
        return false;
    }
    // Ours alone, like the file.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(path);
    const QByteArray json = encode();
    const bool written = file.open(QIODevice::WriteOnly)
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) && file.write(json) == json.size()
        && file.commit();
    if (!written) {
        qCWarning(lcCache, "Velkarin: the list of accounts was not saved: writing %s failed: %s", qUtf8Printable(path),
                  qUtf8Printable(file.errorString()));
        file.cancelWriting();
    }
    return written;
}

const Account *AccountList::find(const QString &id) const
{
    for (const Account &account : m_accounts) {
        if (account.id == id)
            return &account;
    }
    return nullptr;
}

QString AccountList::newId(bool gitHubCom) const
{
    if (gitHubCom && !find(QString::fromLatin1(Account::defaultId)))
        return QString::fromLatin1(Account::defaultId);
    for (;;) {
        const QString id = QString::number(QRandomGenerator::global()->bounded(0x100000, 0xffffff), 16);
        if (!find(id))
            return id;
    }
}

QHash<QString, QString> AccountList::labels() const
{
    QHash<QString, QString> labels;
    for (const Account &account : m_accounts) {
        const QString host = account.hostLabel();
        int sameHost = 0;
        int sameLogin = 0;
        for (const Account &other : m_accounts) {
            if (other.hostLabel() == host) {
                ++sameHost;
                if (other.login == account.login)
                    ++sameLogin;
            }
        }
        QString label = host;
        if (sameHost > 1 && !account.login.isEmpty())
            label = sameLogin > 1 ? account.login + u'@' + host : account.login;
        if (sameLogin > 1 && !account.owner.isEmpty())
            label += u" ("_s + account.owner + u')';
        labels.insert(account.id, label);
    }
    // Names that still collide (two tokens of one login on one host) are numbered in order.
    QHash<QString, int> seen;
    for (const Account &account : m_accounts) {
        QString &label = labels[account.id];
        const int n = ++seen[label];
        if (n > 1)
            label += u" #"_s + QString::number(n);
    }
    return labels;
}

Sites AccountList::sites() const
{
    Sites sites;
    const QHash<QString, QString> names = labels();
    for (const Account &account : m_accounts)
        sites.add({account.id, names.value(account.id), account.login, QUrl(account.webBase)});
    return sites;
}

void AccountList::append(Account account)
{
    m_accounts.append(std::move(account));
}

void AccountList::replace(const Account &account)
{
    for (Account &existing : m_accounts) {
        if (existing.id == account.id)
            existing = account;
    }
    if (m_savedFirst && m_savedFirst->id == account.id) {
        // Only what the environment does not set is the account's own; a
        // login learnt on another host is not its login there.
        if (!m_otherHost)
            m_savedFirst->login = account.login;
        m_savedFirst->source = account.source;
        m_savedFirst->owner = account.owner;
    }
}

bool AccountList::remove(const QString &id)
{
    const bool removed = m_accounts.removeIf([&id](const Account &account) { return account.id == id; }) > 0;
    if (removed && m_savedFirst && m_savedFirst->id == id)
        m_savedFirst.reset();
    return removed;
}

bool AccountList::move(const QString &id, int delta)
{
    qsizetype at = -1;
    for (qsizetype i = 0; i < m_accounts.size(); ++i) {
        if (m_accounts.at(i).id == id)
            at = i;
    }
    const qsizetype to = at + delta;
    if (at < 0 || to < 0 || to >= m_accounts.size())
        return false;
    m_accounts.move(at, to);
    return true;
}

QByteArray AccountList::encode() const
{
    QJsonArray accounts;
    for (const Account &shown : m_accounts) {
        // The environment's host is never written as the first account's own.
        const Account &account = m_savedFirst && m_savedFirst->id == shown.id ? *m_savedFirst : shown;
        QJsonObject object{{u"id"_s, account.id}, {u"api"_s, account.apiBase}, {u"web"_s, account.webBase}};
        if (!account.login.isEmpty())
            object.insert(u"login"_s, account.login);
        if (account.source == Account::Source::GitHubCli)
            object.insert(u"source"_s, u"gh"_s);
        if (!account.owner.isEmpty())
            object.insert(u"owner"_s, account.owner);
        accounts.append(object);
    }
    return QJsonDocument(QJsonObject{{u"version"_s, formatVersion},
                                     {u"accounts"_s, accounts},
                                     {u"settings"_s, m_preferences.toJson()}})
        .toJson();
}

Preferences AccountList::decodePreferences(const QByteArray &json)
{
    return Preferences::fromJson(QJsonDocument::fromJson(json).object().value(u"settings"_s).toObject());
}

std::optional<QList<Account>> AccountList::decode(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    // A later version's file is still read for what it shares with this one.
    if (!root.value(u"version"_s).isDouble() || !root.value(u"accounts"_s).isArray())
        return std::nullopt;
    QList<Account> accounts;
    for (const QJsonValue &value : root.value(u"accounts"_s).toArray()) {
        const QJsonObject object = value.toObject();
        Account account;
        account.id = object.value(u"id"_s).toString();
        account.apiBase = object.value(u"api"_s).toString();
        account.webBase = object.value(u"web"_s).toString();
        account.login = object.value(u"login"_s).toString();
        account.owner = object.value(u"owner"_s).toString();
        account.source = object.value(u"source"_s).toString() == "gh"_L1 ? Account::Source::GitHubCli
                                                                         : Account::Source::Pasted;
        // The id names files and a keyring item: nothing but what we make.
        if (!isValidId(account.id) || !account.endpoints().isUsable())
            return std::nullopt;
        for (const Account &seen : std::as_const(accounts)) {
            if (seen.id == account.id)
                return std::nullopt;
        }
        accounts.append(std::move(account));
    }
    return accounts;
}

} // namespace velkarin
