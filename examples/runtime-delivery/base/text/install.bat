@echo off
rem installs VELMORA from the staging folder
