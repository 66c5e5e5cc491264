// start-up script of the project
