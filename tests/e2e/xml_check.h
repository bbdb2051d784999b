// A strict reader of the XML that corvane-sim writes (its SVG pictures): whether a document is
// well-formed XML 1.0, which is what every viewer needs before it draws anything.
#pragma once

#include <string>
#include <string_view>

/// Why document is not well-formed: a character XML forbids, a byte that is not UTF-8, a bad
/// name, quote, reference or '<', elements that do not nest, not exactly one root element.
/// Empty when it is well-formed. Covers elements, attributes, text, comments and the XML
/// declaration; there is no DOCTYPE in what is checked.
std::string XmlProblem(std::string_view document);
