// A JavaScript context of its own (JavaScriptCore, with no web view and no display) whose global
// object is also `window`, to run the scripts that the shell gives the page.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <jsc/jsc.h>

struct UnrefObject {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using ScriptValue = std::unique_ptr<JSCValue, UnrefObject>;

class ScriptContext {
 public:
  ScriptContext() : context_(jsc_context_new()) { run("var window = globalThis;"); }

  // The value of `code`; an exception that it throws fails the test.
  ScriptValue run(const std::string& code) {
    ScriptValue value(jsc_context_evaluate(context_.get(), code.c_str(), gssize(code.size())));
    if (JSCException* exception = jsc_context_get_exception(context_.get())) {
      ADD_FAILURE() << "the script threw: " << jsc_exception_get_message(exception) << "\n" << code;
      jsc_context_clear_exception(context_.get());
    }
    return value;
  }

  // The value of `code` as JSON text ("undefined" when it has none).
  std::string json(const std::string& code) {
    ScriptValue value = run(code);
    if (jsc_value_is_undefined(value.get())) return "undefined";
    gchar* text = jsc_value_to_json(value.get(), 0);
    std::string out = text ? text : "";
    g_free(text);
    return out;
  }

 private:
  std::unique_ptr<JSCContext, UnrefObject> context_;
};
