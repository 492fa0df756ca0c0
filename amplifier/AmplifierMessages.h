#pragma once
// The warnings of the amplifier and pole-zero windows: the warning sound, then the text with the exclamation
// icon, OK and Help at the message's help context.
#include <QString>

namespace amplifier {

void Warn(const QString& text, int helpContext);

} // namespace amplifier
