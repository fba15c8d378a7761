vellumSearchPart("t-1-07", [
["line-1","","═══ SHOOTERS ═══"],
["XWING.ZIP","XWING.ZIP","XWING.ZIP      312482 03-14-93 X-Wing demo: fly the rebel fighter \u003cin> 3-D"],
["TETRIS.ZIP","TETRIS.ZIP","TETRIS.ZIP       9904 01-19-93 Falling blocks & more"]]);
