// Answers to requests of the varlo scheme: status, content type and headers the page can read.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <webkit2/webkit2.h>

namespace shell {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Finishes `request` with `bytes` (not taken over), never cached by the web view.
void finish_scheme_request(WebKitURISchemeRequest* request, guint status, GBytes* bytes, const char* mime,
                           const HeaderList& extra = {});

// Bytes that own `data`.
GBytes* bytes_from(std::vector<uint8_t>&& data);

void finish_with_text(WebKitURISchemeRequest* request, guint status, const std::string& text);

// The decoded parameters of the query of `uri`; empty when it has none or cannot be parsed.
std::map<std::string, std::string> query_params(const char* uri);

}  // namespace shell
