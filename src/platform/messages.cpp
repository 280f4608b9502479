/*
 * Picks an answer for each button set in two ways: DefaultAnswer gives the default button, while
 * UnseenMessageBoxes declines without showing a box.
 */
#include "platform/messages.h"

MessageResult DefaultAnswer(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::YesNo:
            return MessageResult::Yes;
        case MessageButtons::YesNoDefaultNo:
            return MessageResult::No;
        case MessageButtons::RetryCancel:
            return MessageResult::Retry;
        case MessageButtons::Ok:
            break;
    }
    return MessageResult::Ok;
}

// YesNo and RetryCancel differ from DefaultAnswer here (No for Yes, Cancel for Retry); the other
// two sets agree.
MessageResult UnseenMessageBoxes::Show(const std::string&, const std::string&, MessageIcon,
                                       MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::YesNo:
        case MessageButtons::YesNoDefaultNo:
            return MessageResult::No;
        case MessageButtons::RetryCancel:
            return MessageResult::Cancel;
        case MessageButtons::Ok:
            break;
    }
    return MessageResult::Ok;
}
