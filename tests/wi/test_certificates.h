// Certificates for the TLS servers the tests start: a certificate authority
// of the test's own and server certificates it signs (one for this machine,
// one for another name, one that has expired) or that sign themselves,
// made with OpenSSL when the test runs and written as PEM files into a
// folder.  A client is told to trust the authority by SSL_CERT_FILE.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace zelk::qwi_test {

class TestCertificates {
 public:
  // Makes ca.pem, key.pem (the servers' key) and the server certificates
  // good.pem (127.0.0.1 and localhost, from the authority), other.pem (for
  // other.example only), expired.pem (this machine's, expired yesterday)
  // and self.pem (this machine's, signed by itself) in the folder.
  explicit TestCertificates(const std::filesystem::path& folder) : folder_(folder) {
    EVP_PKEY* caKey = EVP_EC_gen("P-256");
    EVP_PKEY* serverKey = EVP_EC_gen("P-256");
    X509* ca = Make(caKey, caKey, nullptr, "ZELK test authority", "", 0, 30, true);
    Write("ca.pem", ca);
    WriteKey("key.pem", serverKey);
    const char* here = "IP:127.0.0.1,DNS:localhost";
    Write("good.pem", Make(serverKey, caKey, ca, "this machine", here, 0, 30, false), true);
    Write("other.pem", Make(serverKey, caKey, ca, "another", "DNS:other.example", 0, 30, false),
          true);
    Write("expired.pem", Make(serverKey, caKey, ca, "this machine", here, -10, -1, false), true);
    Write("self.pem", Make(serverKey, serverKey, nullptr, "this machine", here, 0, 30, false),
          true);
    X509_free(ca);
    EVP_PKEY_free(caKey);
    EVP_PKEY_free(serverKey);
  }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

 private:
  // A certificate for `key` issued by `issuer` (itself when null) with the
  // key `signer`, valid from `fromDays` to `toDays` days from now.
  static X509* Make(EVP_PKEY* key, EVP_PKEY* signer, X509* issuer, const char* name,
                    const char* altNames, long fromDays, long toDays, bool authority) {
    static long serial = 1;
    X509* made = X509_new();
    X509_set_version(made, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(made), ++serial);
    X509_gmtime_adj(X509_getm_notBefore(made), fromDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(made), toDays * 86400);
    X509_set_pubkey(made, key);
    X509_NAME* subject = X509_get_subject_name(made);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(name), -1, -1, 0);
    X509_set_issuer_name(made, issuer ? X509_get_subject_name(issuer) : subject);
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer ? issuer : made, made, nullptr, nullptr, 0);
    auto add = [&](int nid, const char* value) {
      if (X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value)) {
        X509_add_ext(made, extension, -1);
        X509_EXTENSION_free(extension);
      }
    };
    add(NID_basic_constraints, authority ? "critical,CA:TRUE" : "CA:FALSE");
    if (authority) add(NID_key_usage, "critical,keyCertSign,cRLSign");
    if (*altNames) add(NID_subject_alt_name, altNames);
    X509_sign(made, signer, EVP_sha256());
    return made;
  }
  void Write(const char* file, X509* certificate, bool release = false) const {
    if (FILE* out = std::fopen(Path(file).c_str(), "w")) {
      PEM_write_X509(out, certificate);
      std::fclose(out);
    }
    if (release) X509_free(certificate);
  }
  void WriteKey(const char* file, EVP_PKEY* key) const {
    if (FILE* out = std::fopen(Path(file).c_str(), "w")) {
      PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
      std::fclose(out);
    }
  }

  std::filesystem::path folder_;
};

}  // namespace zelk::qwi_test
