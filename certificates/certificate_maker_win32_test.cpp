// The Windows side of the certificate maker: the authority's key is kept for this account
// alone, so a copied folder carries no usable key.
#include <gtest/gtest.h>

#include "certificates/certificate_maker.h"
#include "certificates/test_certificates.h"
#include "platform/protected_data.h"
#include "test_support/temp_folder.h"

namespace {

TEST(CertificateMakerWin32, TheAuthorityKeyIsEncryptedForThisAccount) {
    TempFolder folder;
    ASSERT_EQ(CheckCertificates(test_certificates::RequestFor(folder, {})).outcome, CertificateOutcome::Made);
    const std::string stored = ReadFileBytes(folder.path() / "Pellwick-authority.key");
    EXPECT_EQ(stored.find("PRIVATE KEY"), std::string::npos);
    std::string plain;
    std::uint32_t error = 0;
    ASSERT_TRUE(platform::UnprotectForCurrentUser(stored, plain, error)) << error;
    EXPECT_EQ(plain.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
    // The server's own key stays plain PEM: OpenSSL loads it as it is.
    EXPECT_EQ(ReadFileBytes(folder.path() / "server.key").rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
}

}  // namespace
