// Writing cards as vCard 3.0 (the default) or 4.0, UTF-8, CR LF, lines folded at 75 bytes.
#pragma once

#include "exchange/contact.h"

#include <string>

namespace tessary::exchange {

enum class VCardVersion { V30, V40 };

// Appends one card: FN is the card name, and N too when the name reads "Family, Given"; the
// mailing address is one ADR whose street holds its lines as they are, with the whole text as
// LABEL; the notes are NOTE; X-TESSARY-CREATED keeps the creation date, so that our own import
// gives the same card back.
void AppendVCard(const CardView &card, VCardVersion version, std::string &out);

}  // namespace tessary::exchange
