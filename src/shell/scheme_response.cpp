/*
 * Builds the answers to requests of a WebKit URI scheme. finish_scheme_request wraps a byte buffer
 * in a memory stream, sets the status and content type, adds response headers (no-store plus any
 * extra pairs) and finishes the request. finish_with_text does the same for UTF-8 text. bytes_from
 * hands a vector to GBytes without copying it. query_params turns a URI's query into a map of
 * decoded parameters.
 */
#include "shell/scheme_response.h"

namespace shell {

void finish_scheme_request(WebKitURISchemeRequest* request, guint status, GBytes* bytes, const char* mime,
                           const HeaderList& extra) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The declared length is the full byte count of the buffer, so the view knows the size of the
  // body before reading it.
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime);
  // The page sees only the content type given in these headers.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  // Append adds a value rather than replacing one, so an extra pair named like one of the two
  // above adds a second value.
  for (const auto& [name, value] : extra) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

GBytes* bytes_from(std::vector<uint8_t>&& data) {
  // Moving the vector keeps its buffer where it is, and the heap copy keeps that buffer alive
  // until GBytes calls the free function on its last unref.
  auto* owned = new std::vector<uint8_t>(std::move(data));
  return g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::vector<uint8_t>*>(p); }, owned);
}

void finish_with_text(WebKitURISchemeRequest* request, guint status, const std::string& text) {
  // g_bytes_new copies the text, and the bytes are released here because finish_scheme_request
  // does not take them over.
  GBytes* bytes = g_bytes_new(text.data(), text.size());
  finish_scheme_request(request, status, bytes, "text/plain; charset=utf-8");
  g_bytes_unref(bytes);
}

std::map<std::string, std::string> query_params(const char* uri) {
  std::map<std::string, std::string> values;
  // The query is kept encoded so that g_uri_parse_params decodes each parameter once. An
  // unparsable URI gives the empty map.
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED_QUERY, nullptr);
  if (!parsed) return values;
  if (const char* query = g_uri_get_query(parsed)) {
    if (GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr)) {
      GHashTableIter iter;
      gpointer name, value;
      g_hash_table_iter_init(&iter, params);
      while (g_hash_table_iter_next(&iter, &name, &value))
        values.emplace(static_cast<const char*>(name), static_cast<const char*>(value));
      g_hash_table_unref(params);
    }
  }
  g_uri_unref(parsed);
  return values;
}

}  // namespace shell
