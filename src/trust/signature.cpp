/*
 * Checks a CMS signature over a checksum list against a PEM keyring, and a CRL file beside it when
 * one exists, returning the first signer's subject. VerifySignature builds a certificate store
 * with loadKeyring, parses the signature with readCms, lets CMS_verify check only the signature
 * bytes, then runs checkSigner on every signer. checkSigner checks the chain, time, revocation and
 * key usage, and certificateProblem turns each verify error into its own message. The OpenSSL
 * objects are held in unique_ptr and CertStack wrappers so that each early return frees them.
 */
#include "trust/signature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
// After pem.h, which makes cms.h declare its PEM reader.
#include <openssl/cms.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <memory>

#include "base/fs.h"

namespace tolvik::trust {
namespace {

// Deleter that calls the given OpenSSL free function, so one template serves every unique_ptr
// alias below.
template <auto Free>
struct Freer {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
using BioPtr = std::unique_ptr<BIO, Freer<BIO_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Freer<X509_STORE_free>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Freer<CMS_ContentInfo_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Freer<X509_STORE_CTX_free>>;

// A stack of certificates; `owned` when the certificates are freed with it.
struct CertStack {
  // The `owned` flag follows OpenSSL's get0/get1 naming: a get0 stack borrows its certificates and
  // only the stack is freed, while a get1 stack holds references that are dropped with it.
  STACK_OF(X509) * certs = nullptr;
  bool owned = true;
  ~CertStack() {
    if (owned)
      sk_X509_pop_free(certs, X509_free);
    else
      sk_X509_free(certs);
  }
};

// The BIO reads the bytes in place, so they must outlive it; the size is narrowed to int.
BioPtr memory(std::string_view bytes) { return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()))); }

std::string subjectOf(X509* cert) {
  BioPtr out(BIO_new(BIO_s_mem()));
  // RFC 2253 order, UTF-8 kept as it is, control characters escaped.
  X509_NAME_print_ex(out.get(), X509_get_subject_name(cert), 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  long length = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

// Adds every PEM certificate (or CRL) of `path` to the store; how many.
template <class Item, Item* (*Read)(BIO*, Item**, pem_password_cb*, void*), int (*Add)(X509_STORE*, Item*),
          void (*Free)(Item*)>
base::Expected<int> addAll(X509_STORE* store, const std::string& path) {
  // PEM items are read until one fails to parse. Each item is freed after Add, which keeps its own
  // reference in the store. If the third item cannot be added, the message says "第 3 项".
  auto bytes = base::readFile(path);
  if (!bytes) return std::unexpected(bytes.error());
  BioPtr in = memory(*bytes);
  int count = 0;
  while (Item* item = Read(in.get(), nullptr, nullptr, nullptr)) {
    int added = Add(store, item);
    Free(item);
    if (added != 1) return base::fail("无法使用 " + path + " 中的第 " + std::to_string(count + 1) + " 项");
    ++count;
  }
  // Reaching the end of the input leaves a PEM error in OpenSSL's error queue. Clearing it keeps
  // that error from showing up in later reports.
  ERR_clear_error();
  return count;
}

base::Expected<StorePtr> loadKeyring(const std::string& keyringPath) {
  StorePtr store(X509_STORE_new());
  auto certs = addAll<X509, PEM_read_bio_X509, X509_STORE_add_cert, X509_free>(store.get(), keyringPath);
  if (!certs) return base::failWrap("读取密钥环失败: ", certs.error());
  // An empty keyring is refused, since no signature could ever be trusted by it.
  if (*certs == 0) return base::fail("密钥环 " + keyringPath + " 中没有 PEM 证书");
  // A certificate of the keyring is trusted as it stands, whether it is a
  // site CA, an intermediate one or the signer's own.
  unsigned long flags = X509_V_FLAG_PARTIAL_CHAIN;
  const std::string crlPath = crlPathFor(keyringPath);
  struct stat status {};
  // CRL checking is switched on only when the CRL file exists. X509_V_FLAG_CRL_CHECK checks the
  // signer's own certificate, not the whole chain. A present file without a CRL is an error rather
  // than a silent skip.
  if (stat(crlPath.c_str(), &status) == 0) {
    auto crls = addAll<X509_CRL, PEM_read_bio_X509_CRL, X509_STORE_add_crl, X509_CRL_free>(store.get(), crlPath);
    if (!crls) return base::failWrap("读取吊销列表失败: ", crls.error());
    if (*crls == 0) return base::fail("吊销列表 " + crlPath + " 中没有 PEM 格式的 CRL");
    flags |= X509_V_FLAG_CRL_CHECK;
  }
  X509_STORE_set_flags(store.get(), flags);
  // The purpose is left open here because checkSigner requires digitalSignature itself.
  X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
  // At least 112 bits of security along the chain: RSA and DSA keys of 2048
  // bits or more, no SHA-1 signatures.
  X509_VERIFY_PARAM_set_auth_level(X509_STORE_get0_param(store.get()), 2);
  return store;
}

CmsPtr readCms(std::string_view signature) {
  BioPtr in = memory(signature);
  // DER is tried first, then PEM from a fresh BIO, since the failed DER read has already used up
  // the first one.
  CmsPtr cms(d2i_CMS_bio(in.get(), nullptr));
  if (!cms) {
    in = memory(signature);
    cms.reset(PEM_read_bio_CMS(in.get(), nullptr, nullptr, nullptr));
  }
  ERR_clear_error();
  // Any CMS type other than signedData is dropped, so the caller reports it as unparsable.
  if (cms && OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) cms.reset();
  return cms;
}

std::string certificateProblem(int code, const std::string& subject) {
  switch (code) {
    case X509_V_ERR_CERT_HAS_EXPIRED: return "签名证书已过期: " + subject;
    case X509_V_ERR_CERT_NOT_YET_VALID: return "签名证书尚未生效: " + subject;
    case X509_V_ERR_CERT_REVOKED: return "签名证书已被吊销: " + subject;
    case X509_V_ERR_EE_KEY_TOO_SMALL:
    case X509_V_ERR_CA_KEY_TOO_SMALL:
    case X509_V_ERR_CA_MD_TOO_WEAK: return "签名证书的密钥或算法太弱 (RSA 至少 2048 位): " + subject;
    // Each of these codes means no chain reached a keyring certificate.
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return "签名证书不受信任 (不在本机密钥环中，也不由其中的证书签发): " + subject;
    default: return "签名证书无法验证 (" + std::string(X509_verify_cert_error_string(code)) + "): " + subject;
  }
}

// The signer's certificate chains to the keyring, now, unrevoked, and may sign.
base::Expected<void> checkSigner(X509_STORE* store, X509* signer, STACK_OF(X509) * carried) {
  const std::string subject = subjectOf(signer);
  StoreCtxPtr ctx(X509_STORE_CTX_new());
  // The certificates carried in the signature serve only as untrusted intermediates.
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store, signer, carried) != 1) return base::fail("无法验证签名证书");
  if (X509_verify_cert(ctx.get()) != 1)
    return base::fail(certificateProblem(X509_STORE_CTX_get_error(ctx.get()), subject));
  // OpenSSL returns all bits set when the certificate has no keyUsage extension, so such a
  // certificate passes this test.
  if ((X509_get_key_usage(signer) & KU_DIGITAL_SIGNATURE) == 0)
    return base::fail("签名证书不允许用于数字签名 (密钥用法缺少 digitalSignature): " + subject);
  return {};
}

}  // namespace

std::string crlPathFor(const std::string& keyringPath) {
  // "keys.pem" gives "keys.crl"; "keyring" gives "keyring.crl".
  if (keyringPath.ends_with(".pem")) return keyringPath.substr(0, keyringPath.size() - 4) + ".crl";
  return keyringPath + ".crl";
}

base::Expected<std::string> VerifySignature(std::string_view content, std::string_view signature,
                                            const std::string& keyringPath, const std::string& signaturePath) {
  auto store = loadKeyring(keyringPath);
  if (!store) return std::unexpected(store.error());
  CmsPtr cms = readCms(signature);
  if (!cms) return base::fail("签名文件无法解析 (不是 CMS 签名数据): " + signaturePath);
  BioPtr data = memory(content);
  // The signatures first; the certificates are checked one by one below, so
  // that each failure gets its own message.
  const int verified =
      CMS_verify(cms.get(), nullptr, store->get(), data.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY);
  ERR_clear_error();
  if (verified != 1) return base::fail("签名与签名清单不符 (清单或签名被改动): " + signaturePath);
  CertStack signers{CMS_get0_signers(cms.get()), false};
  CertStack carried{CMS_get1_certs(cms.get())};
  // Every signer must pass checkSigner, and the first one's subject is returned, which is the
  // signer whose serial gets tracked.
  if (sk_X509_num(signers.certs) == 0) return base::fail("签名文件中没有签名者: " + signaturePath);
  for (int i = 0; i < sk_X509_num(signers.certs); ++i) {
    auto checked = checkSigner(store->get(), sk_X509_value(signers.certs, i), carried.certs);
    if (!checked) return std::unexpected(checked.error());
  }
  return subjectOf(sk_X509_value(signers.certs, 0));
}

}  // namespace tolvik::trust
