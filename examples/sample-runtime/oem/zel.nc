[GLOBAL]
Plc=NC
NclinkMachineNames=net,NC
NclinkStartupFile=f:\oem\nclink.ini
