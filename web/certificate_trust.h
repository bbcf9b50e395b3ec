#pragma once
// Which certificate authorities the HTTP clients trust for https. Kept in one
// place, like the time-outs, so that every client trusts the same ones and a
// test can vouch for a server of its own.
//
// Always trusted: the system's store, where libcurl was built to find it (on
// Debian 12 the bundle /etc/ssl/certs/ca-certificates.crt and the directory
// /etc/ssl/certs, both from the ca-certificates package; see
// default_certificate_store in http_transfer.h). Certificates and host names
// are verified on every https transfer, whatever is set here.

#include <string>

namespace orvendel {

// The authorities trusted beside the system's store: PEM text of one or more
// certificates ("-----BEGIN CERTIFICATE-----" ...); "" (the default) adds
// none. The program itself never sets any.
std::string added_certificate_authorities();

// Replaces the added authorities for every transfer that starts afterwards,
// on any thread. "" goes back to the system's store alone. Text that holds
// no certificate adds nothing; the system's store is still trusted.
void set_added_certificate_authorities(std::string pem);

}  // namespace orvendel
