#pragma once
// Why an operation on a file failed, in words for the user, and whether trying again could
// help: a dropped connection or a busy server may pass; a refusal (a 5xx reply, a permission,
// a name the system will not take) will not; a full disk or quota ends a whole copy.

#include <string>

struct Failure {
    enum class Kind { Transient, Refused, NoSpace };
    Kind kind = Kind::Transient;
    std::string reason;

    bool retryable() const { return kind == Kind::Transient; }
    bool noSpace() const { return kind == Kind::NoSpace; }

    /// A system call's failure: errno error, described by reason.
    static Failure OfErrno(int error, std::string reason);
    /// A server's reply (code 0: the network failed), described by reason.
    static Failure OfReply(int code, std::string reason);
};
