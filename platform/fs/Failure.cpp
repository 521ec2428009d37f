/*
 * Sorts a failure into Transient, Refused or NoSpace, from either an errno or a server reply code.
 */
#include "platform/fs/Failure.h"

#include <cerrno>

Failure Failure::OfErrno(int error, std::string reason)
{
    // Any errno not listed, such as EACCES or ENAMETOOLONG, counts as a refusal.
    Kind kind = Kind::Refused;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        kind = Kind::NoSpace;
        break;
    case EINTR:
    case EAGAIN:
    case EIO:
    case ETIMEDOUT:
    case ECONNRESET:
        kind = Kind::Transient;
        break;
    default:
        break;
    }
    return Failure{kind, std::move(reason)};
}

Failure Failure::OfReply(int code, std::string reason)
{
    // 452: insufficient storage; 552: storage allocation exceeded.
    if (code == 452 || code == 552)
        return Failure{Kind::NoSpace, std::move(reason)};
    // Code 0 (network failure) and other codes below 500, such as 421, are Transient. 500 and
    // above are refusals.
    return Failure{code >= 500 ? Kind::Refused : Kind::Transient, std::move(reason)};
}
