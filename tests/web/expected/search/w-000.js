vellumSearchPart("w-000", ["shooters xwing zip 312482 wing demo fly the rebel fighter tetris 9904 falling blocks more",
["0","1","1,1","1","1","1","1","1","1","1","2","2","2","2","2"]]);
