/*
 * Looks up a response header by name regardless of case, returning the first match's value or
 * nothing.
 */
#include "platform/http/HttpClient.h"

namespace quill::http {

std::optional<QByteArray> Response::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return std::nullopt;
}

}  // namespace quill::http
