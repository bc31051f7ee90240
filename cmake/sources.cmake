# Which sources each library compiles in.
#   NarvoIfc: the printer description, settings and driver interface.
#   NarvoSpl: the same without the printer-interface entry points, the spool
#             side, and the writer, layout, halftone, transfer-curve and
#             calling-application parts of the renderer.
#   NarvoGfx: the renderer, with the parts of the configuration code that
#             read the compiled configuration and the DEVMODE.

# The entry file of each library.
set(IFC_ENTRY ${CMAKE_SOURCE_DIR}/ddi/ifcmain.cpp)
set(SPL_ENTRY ${CMAKE_SOURCE_DIR}/spool/splmain.cpp)
set(GFX_ENTRY ${CMAKE_SOURCE_DIR}/render/gfxmain.cpp)

# Configuration code that reads PDD files: not part of the graphics library.
file(GLOB CONFIG_PDD_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/config/pdd*.cpp)
# The model cache's load step through the plug-in: the graphics library has
# its own (render/cfgload.cpp), which reads stored images only.
set(CONFIG_PLUGIN_LOAD ${CMAKE_SOURCE_DIR}/config/cfgloadoem.cpp)

# Printer-interface entry points: NarvoIfc only.
set(DDI_IFC_ONLY "")
foreach(F propsheet ifcentry devcaps)
  list(APPEND DDI_IFC_ONLY ${CMAKE_SOURCE_DIR}/ddi/${F}.cpp)
endforeach()

# Renderer parts NarvoSpl compiles in.
set(RENDER_FOR_SPL "")
foreach(F pclxl pclops pjl gstate halftone htmatrix xfers rastcomp layout nup poster colorcc callerid)
  list(APPEND RENDER_FOR_SPL ${CMAKE_SOURCE_DIR}/render/${F}.cpp)
endforeach()
# The configuration accessors, string helpers and program-file versions of
# the rendering side.
foreach(F cfgaccess strconv exever)
  list(APPEND RENDER_FOR_SPL ${CMAKE_SOURCE_DIR}/render/${F}.cpp)
endforeach()

set(NARVO_IFC_SOURCES ${CONFIG_SOURCES} ${DDI_SOURCES})

set(NARVO_SPL_SOURCES ${CONFIG_SOURCES} ${DDI_SOURCES} ${SPOOL_SOURCES} ${RENDER_FOR_SPL})
list(REMOVE_ITEM NARVO_SPL_SOURCES ${IFC_ENTRY} ${DDI_IFC_ONLY})

set(NARVO_GFX_SOURCES ${CONFIG_SOURCES} ${RENDER_SOURCES} ${FONTS_SOURCES})
if(CONFIG_PDD_SOURCES)
  list(REMOVE_ITEM NARVO_GFX_SOURCES ${CONFIG_PDD_SOURCES})
endif()
list(REMOVE_ITEM NARVO_GFX_SOURCES ${CONFIG_PLUGIN_LOAD})
