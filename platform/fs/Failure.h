#pragma once
// Why an operation on a file failed, in words for the user, and whether trying again could
// help: a dropped connection or a busy server may pass; a refusal (a 5xx reply, a permission,
// a name the system will not take) will not; a full disk or quota ends a whole copy.

#include <optional>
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

/// The outcome of an operation that can fail in normal use: done, or the failure that stopped
/// it. Converts to true when done; must not be ignored.
class [[nodiscard]] Result {
public:
    Result() = default;
    Result(Failure failure) : m_failure(std::move(failure)) {}

    explicit operator bool() const { return !m_failure; }
    /// Why it failed; only for a failed result.
    const Failure& failure() const { return *m_failure; }
    const std::string& reason() const { return m_failure->reason; }

private:
    std::optional<Failure> m_failure;
};
