/*
 * Returns a QuorError's stored message directly; decodes other exceptions' what() as UTF-8.
 */
#include "base/QuorError.h"

QString errorText(const std::exception &error)
{
    if (auto *quor = dynamic_cast<const QuorError *>(&error))
        return quor->message();
    return QString::fromUtf8(error.what());
}
