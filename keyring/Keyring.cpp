/*
 * Keeps profile passwords and key file passphrases in the desktop keyring under one service name,
 * each secret filed under a key built from the profile or key file name. Every call goes through
 * Run, which starts a QtKeychain job and runs a local event loop until the job finishes or the
 * time limit passes. Available probes the keyring once and caches the answer in m_available. Any
 * later call that times out sets it to false, so further calls return at once.
 */
#include "keyring/Keyring.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Tidewell");

QString Key(const std::string& profile) { return QStringLiteral("profile ") + QString::fromStdString(profile); }
QString KeyFileKey(const std::string& file) { return QStringLiteral("ssh key ") + QString::fromStdString(file); }

} // namespace

std::optional<int> Keyring::Run(QKeychain::Job* job, std::string* text)
{
    // Without an application object no event loop can run, so the job is deleted and the call
    // counts as not finished in time.
    if (QCoreApplication::instance() == nullptr) {
        delete job;
        return std::nullopt;
    }
    // The job deletes itself once finished; one that outlives the limit is left to do so.
    std::optional<int> result;
    QEventLoop loop;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&result, &loop, text](QKeychain::Job* done) {
        result = static_cast<int>(done->error());
        if (text != nullptr && done->error() == QKeychain::NoError) {
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
                *text = read->textData().toStdString();
        }
        loop.quit();
    });
    // With the default limit of 60 seconds, the loop is quit after 60000 ms even if the job never
    // answers.
    QTimer::singleShot(m_limitSeconds * 1000, &loop, &QEventLoop::quit);
    job->start();
    // A job that finished during start has already set result, so the loop is not run.
    if (!result)
        loop.exec();
    // A job still running is cut off from the loop, so its later finished signal cannot write into
    // result or text once this call has returned.
    if (!result)
        QObject::disconnect(job, nullptr, &loop, nullptr);
    return result;
}

bool Keyring::Available()
{
    if (!m_available) {
        auto* probe = new QKeychain::ReadPasswordJob(kService);
        probe->setKey(QStringLiteral("availability check"));
        const std::optional<int> error = Run(probe);
        // EntryNotFound means the keyring answered, so it counts as available, the same as a
        // successful read.
        m_available = error && (*error == QKeychain::NoError || *error == QKeychain::EntryNotFound);
    }
    return *m_available;
}

bool Keyring::Store(const std::string& profile, const std::string& password) { return StoreEntry(Key(profile), password); }

std::optional<std::string> Keyring::Load(const std::string& profile) { return LoadEntry(Key(profile)); }

bool Keyring::StorePassphrase(const std::string& keyFile, const std::string& passphrase)
{
    return StoreEntry(KeyFileKey(keyFile), passphrase);
}

std::optional<std::string> Keyring::LoadPassphrase(const std::string& keyFile) { return LoadEntry(KeyFileKey(keyFile)); }

bool Keyring::StoreEntry(const QString& key, const std::string& secret)
{
    if (!Available())
        return false;
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setKey(key);
    job->setTextData(QString::fromStdString(secret));
    const std::optional<int> error = Run(job);
    if (!error)
        m_available = false;
    return error && *error == QKeychain::NoError;
}

std::optional<std::string> Keyring::LoadEntry(const QString& key)
{
    if (!Available())
        return std::nullopt;
    auto* job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(key);
    std::string password;
    const std::optional<int> error = Run(job, &password);
    if (!error)
        m_available = false;
    if (!error || *error != QKeychain::NoError)
        return std::nullopt;
    return password;
}

void Keyring::Forget(const std::string& profile)
{
    if (!Available())
        return;
    auto* job = new QKeychain::DeletePasswordJob(kService);
    job->setKey(Key(profile));
    if (!Run(job))
        m_available = false;
}
