// The answer to one "CallJsFunction": an object that the page function
// returned is sent at once as "ExecuteCppCallback" (its JSON text, the answer
// id). A thenable (a Promise, an async function's result, any object with a
// callable "then") is answered when it settles: fulfilled with an object,
// that object is sent; rejected, the page's console shows the reason as an
// uncaught error, as for a page function that throws, and nothing is sent.
#ifndef BROWSER_SUBPROCESS_BRIDGE_PAGE_FUNCTION_ANSWER_H_
#define BROWSER_SUBPROCESS_BRIDGE_PAGE_FUNCTION_ANSWER_H_

#include "include/cef_v8.h"

namespace zarn_cef {

class PageFunctionAnswer : public virtual CefBase {
public:
    // |stringify| is the page's JSON.stringify, looked up before the page
    // function ran.
    PageFunctionAnswer(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> stringify,
                       const CefString &function_name, int answer_id);

    // Answers the page function's result; call with the context entered.
    void Answer(CefRefPtr<CefV8Value> result);

private:
    class SettleHandler;

    // Sends an object's JSON text; anything else is not answered.
    void SendObject(CefRefPtr<CefV8Context> page, CefRefPtr<CefV8Value> value);
    // The first settlement counts; a thenable may call both functions, and
    // either more than once.
    void Settle(bool fulfilled, CefRefPtr<CefV8Value> value);

    CefRefPtr<CefV8Context> context;
    CefRefPtr<CefV8Value> stringify;
    CefString function_name;
    int answer_id;
    bool settled;

    IMPLEMENT_REFCOUNTING(PageFunctionAnswer);
    DISALLOW_COPY_AND_ASSIGN(PageFunctionAnswer);
};

}  // namespace zarn_cef

#endif  // BROWSER_SUBPROCESS_BRIDGE_PAGE_FUNCTION_ANSWER_H_
