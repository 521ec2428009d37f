#!/usr/bin/python3
"""Makes the certificates the TLS tests serve, into DIRECTORY.

ca.pem           a test authority (the tests point SSL_CERT_FILE at it)
good.pem         from the authority, for 127.0.0.1 and localhost
wrong-name.pem   from the authority, for other.example only
expired.pem      from the authority, for 127.0.0.1, expired yesterday
self.pem         self-signed, for 127.0.0.1
other-self.pem   another self-signed one, for 127.0.0.1 (a certificate that changed)
Each server file holds the certificate and its key.
"""
import datetime
import ipaddress
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID


def name(common):
    return x509.Name([x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Tidewell tests"),
                      x509.NameAttribute(NameOID.COMMON_NAME, common)])


def certificate(subject, key, issuer, issuer_key, names, start, end, authority=False):
    builder = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer)
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(start).not_valid_after(end)
               .add_extension(x509.BasicConstraints(ca=authority, path_length=None), critical=True))
    if names:
        builder = builder.add_extension(x509.SubjectAlternativeName(names), critical=False)
    if authority:
        builder = builder.add_extension(x509.KeyUsage(digital_signature=True, content_commitment=False,
                                                      key_encipherment=False, data_encipherment=False,
                                                      key_agreement=False, key_cert_sign=True, crl_sign=True,
                                                      encipher_only=False, decipher_only=False), critical=True)
    return builder.sign(issuer_key, hashes.SHA256())


def write(path, cert, key=None):
    with open(path, "wb") as out:
        out.write(cert.public_bytes(serialization.Encoding.PEM))
        if key is not None:
            out.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                        serialization.NoEncryption()))
    os.chmod(path, 0o600)


def main():
    directory = sys.argv[1]
    now = datetime.datetime.now(datetime.timezone.utc)
    year = datetime.timedelta(days=365)
    loopback = [x509.IPAddress(ipaddress.ip_address("127.0.0.1")), x509.DNSName("localhost")]

    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca = certificate(name("Tidewell test authority"), ca_key, name("Tidewell test authority"), ca_key, None,
                     now - year, now + year, authority=True)
    write(os.path.join(directory, "ca.pem"), ca)

    def issued(file, common, names, start, end):
        key = ec.generate_private_key(ec.SECP256R1())
        write(os.path.join(directory, file), certificate(name(common), key, ca.subject, ca_key, names, start, end), key)

    issued("good.pem", "127.0.0.1", loopback, now - year, now + year)
    issued("wrong-name.pem", "other.example", [x509.DNSName("other.example")], now - year, now + year)
    issued("expired.pem", "127.0.0.1", loopback, now - 2 * year, now - datetime.timedelta(days=1))
    for file in ("self.pem", "other-self.pem"):
        key = ec.generate_private_key(ec.SECP256R1())
        write(os.path.join(directory, file), certificate(name("127.0.0.1"), key, name("127.0.0.1"), key, loopback,
                                                         now - year, now + year), key)


if __name__ == "__main__":
    main()
