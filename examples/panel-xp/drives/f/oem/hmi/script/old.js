// script of the old project
