// A throwaway certificate authority and server certificate for HTTPS on
// loopback, made with the OpenSSL library: P-256 keys, two days of validity.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "cloudemu/emulator.h"

namespace cloudemu {

namespace {

using foundation::Failure;
using foundation::Result;

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

Failure sslFailure(const std::string& what) { return {what, "the OpenSSL library refused", 0}; }

// Adds one extension, given in OpenSSL's configuration syntax, to `cert`. The context names issuer
// and subject because some values are derived from them: "hash" from the subject's public key,
// "keyid" from the issuer's key identifier.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    // X509_add_ext stores a copy, so `ext` is still ours to free whether or not the call
    // succeeded; -1 appends it after the others.
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// A certificate for `key` named `commonName`, signed by `issuerKey` as
// `issuer` (itself when null).
Cert makeCertificate(EVP_PKEY* key, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey,
                     std::initializer_list<std::pair<int, const char*>> extensions) {
    Cert cert(X509_new());
    if (!cert) return nullptr;
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from a minute ago, so that a client whose clock runs slightly behind does not find the
    // certificate not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2 * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                               0);
    // A null `issuer` makes the certificate its own issuer; the subject name must be filled in by
    // now, as it is copied here.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    // The key goes in before the extensions, since the subject key identifier is a hash of it.
    if (X509_set_pubkey(cert.get(), key) != 1) return nullptr;
    for (const auto& [nid, value] : extensions)
        if (!addExtension(cert.get(), issuer ? issuer : cert.get(), nid, value)) return nullptr;
    // Signing comes last because the signature covers everything set above; a change made later
    // would invalidate it. The call returns the signature's length, hence the test for zero or
    // less.
    if (X509_sign(cert.get(), issuerKey, EVP_sha256()) <= 0) return nullptr;
    return cert;
}

// Writes one PEM object: the private key, unencrypted, when `key` is given, otherwise the
// certificate.
Result<void> writePem(const std::string& path, mode_t mode, EVP_PKEY* key, X509* cert) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return Failure::fromErrno("cannot write " + path, errno);
    ::fchmod(fileno(f), mode);
    bool ok = key ? PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1
                  : PEM_write_X509(f, cert) == 1;
    // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
    if (std::fclose(f) != 0) ok = false;
    if (!ok) return Failure{"cannot write " + path, {}, EIO};
    return {};
}

}  // namespace

Result<TestCertificates> makeTestCertificates(const std::string& dir) {
    Key caKey(EVP_EC_gen("P-256"));
    Key serverKey(EVP_EC_gen("P-256"));
    if (!caKey || !serverKey) return sslFailure("cannot make the test keys");
    // The authority signs itself with its own key. It has to exist before the server certificate,
    // which takes its issuer name and authority key identifier from it.
    Cert ca = makeCertificate(caKey.get(), "Brimlet Test CA", 1, nullptr, caKey.get(),
                              {{NID_basic_constraints, "critical,CA:TRUE"},
                               {NID_key_usage, "critical,keyCertSign,cRLSign"},
                               {NID_subject_key_identifier, "hash"}});
    if (!ca) return sslFailure("cannot make the test certificate authority");
    // Clients match the host they connect to against the alternative names: an address needs an IP
    // entry and a host name a DNS entry, so both ways of naming loopback are listed.
    Cert server = makeCertificate(serverKey.get(), "127.0.0.1", 2, ca.get(), caKey.get(),
                                  {{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                   {NID_basic_constraints, "CA:FALSE"},
                                   {NID_key_usage, "digitalSignature,keyEncipherment"},
                                   {NID_ext_key_usage, "serverAuth"},
                                   {NID_authority_key_identifier, "keyid"}});
    if (!server) return sslFailure("cannot make the test server certificate");
    TestCertificates out{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
    FOUNDATION_TRY(writePem(out.caFile, 0644, nullptr, ca.get()));
    FOUNDATION_TRY(writePem(out.certFile, 0644, nullptr, server.get()));
    // Only the server's key is written out. The authority's key is freed on return, so nothing
    // more can be signed with it afterwards.
    FOUNDATION_TRY(writePem(out.keyFile, 0600, serverKey.get(), nullptr));
    return out;
}

}  // namespace cloudemu
