#pragma once
// A certificate authority made afresh by the test that needs it, and a server
// certificate for 127.0.0.1 that it signs: what a real https site has, but
// trusted by nobody until the test says so. Keys are P-256, certificates
// SHA-256 and valid from an hour ago for a day.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace orvendel::testing {

class TestAuthority {
 public:
  TestAuthority()
      : authority_key_(new_key()),
        authority_(new_certificate("Orvendel Test CA", authority_key_.get(), nullptr, nullptr)),
        server_key_(new_key()),
        server_(new_certificate("127.0.0.1", server_key_.get(), authority_.get(),
                                authority_key_.get())) {}

  // The authority's certificate as PEM text.
  std::string authority_pem() const {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    PEM_write_bio_X509(bio.get(), authority_.get());
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
  }
  // The server's certificate and key, as httplib::SSLServer takes them (it
  // keeps references of its own).
  X509* server_certificate() const { return server_.get(); }
  EVP_PKEY* server_key() const { return server_key_.get(); }

 private:
  using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
  using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

  static Key new_key() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), &EVP_PKEY_free);
    if (!key) throw std::runtime_error("no key");
    return key;
  }

  static void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) throw std::runtime_error("bad extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
  }

  // Signed by issuer with issuer_key; self-signed, as an authority, when issuer is null.
  static Certificate new_certificate(const char* common_name, EVP_PKEY* key, X509* issuer,
                                     EVP_PKEY* issuer_key) {
    static long serial = 1;
    Certificate certificate(X509_new(), &X509_free);
    X509* c = certificate.get();
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial++);
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 24 * 3600);
    X509_set_pubkey(c, key);
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    const bool authority = issuer == nullptr;
    X509_set_issuer_name(c, authority ? name : X509_get_subject_name(issuer));
    X509* signer = authority ? c : issuer;
    add_extension(c, signer, NID_subject_key_identifier, "hash");
    add_extension(c, signer, NID_authority_key_identifier, "keyid:always");
    if (authority) {
      add_extension(c, signer, NID_basic_constraints, "critical,CA:TRUE");
      add_extension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
      add_extension(c, signer, NID_basic_constraints, "critical,CA:FALSE");
      add_extension(c, signer, NID_key_usage, "critical,digitalSignature");
      add_extension(c, signer, NID_ext_key_usage, "serverAuth");
      add_extension(c, signer, NID_subject_alt_name, "IP:127.0.0.1");
    }
    if (X509_sign(c, authority ? key : issuer_key, EVP_sha256()) == 0) {
      throw std::runtime_error("not signed");
    }
    return certificate;
  }

  Key authority_key_;
  Certificate authority_;
  Key server_key_;
  Certificate server_;
};

}  // namespace orvendel::testing
