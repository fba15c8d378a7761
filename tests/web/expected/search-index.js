"use strict";
// Written by vellumtracker export-html.
window.vellumSearchIndex = {
"glyphs": " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼ !\"#$%&'()*+,-./0123456789:;\u003c=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~⌂ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ",
"folded": " ☺☻♥♦♣♠•◘○ ♂♀ ♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼ !\"#$%&'()*+,-./0123456789:;\u003c=>?@abcdefghijklmnopqrstuvwxyz[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~⌂çüéâäàåçêëèïîìäåéææôöòûùÿöü¢£¥₧ƒáíóúññªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ ",
"directories": [
[1, "cd1/07.html", "CD-ROM-1 07 Games", [
["line-1", "═══ SHOOTERS ═══"],
["XWING.ZIP", "XWING.ZIP      312482 03-14-93 X-Wing demo: fly the rebel fighter \u003cin> 3-D"],
["TETRIS.ZIP", "TETRIS.ZIP       9904 01-19-93 Falling blocks & more"]]]
]
};
