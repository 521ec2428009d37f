#pragma once
// Deleting a directory with everything in it, on either machine, by what is there now rather
// than by what a window once listed.

#include "core/transfer/CopyReport.h"

#include <string>

class RemoteConnection;

/// Deletes the directory at path on the machine behind connection (nullptr: this one): each
/// directory is read afresh just before its entries go, a link is removed as a link and never
/// followed, and what cannot be deleted is noted in report with its reason while the rest still
/// goes. True when the directory is gone.
/// A path that is itself a link goes as a link.
bool DeleteTree(RemoteConnection* connection, const std::string& path, CopyReport& report);

/// Whether path is a link: lstat here, a listing of its directory that shows links as links
/// on a server.
bool IsLink(RemoteConnection* connection, const std::string& path);
