#pragma once
// How the command line logs in to the server of a location.

#include "core/address/Location.h"

#include <string>

/// A certificate the system does not trust is taken only when the user trusted it always in
/// the program, or when its SHA-256 fingerprint is trust (as --trust gives it); otherwise the
/// refusal is printed with the fingerprint. A host key known_hosts does not hold is taken
/// only when trust is its fingerprint as OpenSSH prints it ("SHA256:...").
RemoteLogin LoginFor(const Location& location, bool passive, const std::string& trust);

/// Connects to location's server with LoginFor's login. A named user's login that goes
/// without encryption because the server offers no TLS is said on standard error before the
/// password is sent; requireTls refuses it instead. Throws RemoteError.
std::unique_ptr<RemoteConnection> ConnectTo(Location location, bool passive, const std::string& trust, bool requireTls);
