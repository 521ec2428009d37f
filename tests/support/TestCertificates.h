#pragma once
// The certificates TLS tests serve (scripts/make_test_certs.py), made once per test program in
// a temporary directory. The test authority becomes the only one the program trusts
// (SSL_CERT_FILE), so "good.pem" checks out the way a public server's certificate does.

#include "TempTree.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

class TestCertificates {
public:
    /// The one set of the test program; made on first use.
    static const TestCertificates& Get()
    {
        static const std::unique_ptr<TestCertificates> made(new TestCertificates);
        return *made;
    }

    /// "good.pem", "wrong-name.pem", "expired.pem", "self.pem", "other-self.pem", "ca.pem"
    std::string path(const std::string& name) const { return m_files.path(name); }

    /// vsftpd configuration lines for anonymous logins that must use TLS, with the default of
    /// refusing data connections that do not resume the control connection's session.
    std::string Vsftpd(const std::string& certificate, bool implicit) const
    {
        return "ssl_enable=YES\nrsa_cert_file=" + path(certificate) + "\nrsa_private_key_file=" + path(certificate) +
               "\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\nrequire_ssl_reuse=YES\n"
               "ssl_ciphers=HIGH\n" +
               (implicit ? "implicit_ssl=YES\n" : "");
    }

private:
    TestCertificates()
    {
        const std::string command = "/usr/bin/python3 " TIDEWELL_SOURCE_DIR "/scripts/make_test_certs.py " + m_files.path();
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("the test certificates could not be made");
        ::setenv("SSL_CERT_FILE", path("ca.pem").c_str(), 1);
        ::setenv("SSL_CERT_DIR", m_files.path("no-such-directory").c_str(), 1);
    }

    TempTree m_files;
};
