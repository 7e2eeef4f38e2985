#pragma once

#include "platform/Json.h"

#include <QString>
#include <QStringList>

// The development server's stand-in for the interpreter: a few pattern rules, in Portuguese and English,
// that turn a request in plain words into the reply the program acts on. It answers in the language of
// the request (the request's "locale" when the words do not tell):
//   - a watcher of this computer with its local rule, for a page ("tell me when the page
//     127.0.0.1:8000 mentions 'sale'"), any site, a site's visits or searches, an application's windows
//     or the desktop's notifications ("connection_offer" with a "browser_site_visit");
//   - a kept page, signed in inside the program ("keep shop.example signed in and tell me when …");
//   - an image watcher ("images with nudity on reddit.com"), and a question back for any other picture:
//     nudity is all the program recognises in one;
//   - a server watcher ("confirmation" with an intent): sales on Stripe, subscribers of a channel,
//     reminders and schedules, and webhooks (your site, Hotmart, a deploy, your own webhook);
//   - a clarification when it cannot tell what or where ("clarification");
//   - a refusal for what it cannot do (a call, a text message, Safari).
namespace DevInterpreter {

// The reply to POST /v1/chat/intent for `message`, in its language; `context` holds the earlier lines
// of the same request, read with it only when they asked something back; `locale` is the request's
// "pt-BR" or "en-US", the language when the words do not tell.
Json reply(const QString &message, const QStringList &context, const QString &locale);
inline Json reply(const QString &message, const QString &locale)
{
    return reply(message, {}, locale);
}

} // namespace DevInterpreter
