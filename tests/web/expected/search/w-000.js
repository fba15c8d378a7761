vellumSearchPart("w-000", ["shooters xwing zip wing demo fly the rebel fighter tetris falling blocks more",
["0","1","1,1","1","1","1","1","1","1","2","2","2","2"]]);
