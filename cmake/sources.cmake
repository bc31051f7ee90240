# Which folders each library compiles.
#   config/   the printer description, settings and configuration: all three
#             (NarvoGfx without the description reader and the plug-in load)
#   ddi/      the keyed API and printer-interface entry points: NarvoIfc, and
#             NarvoSpl without the printer-interface entry points
#   shared/   the graphics side's code that the spool side compiles too: the
#             PCL XL writer, layout, imaging, base helpers and the records the
#             two libraries exchange: NarvoGfx and NarvoSpl
#   render/   the graphics driver: NarvoGfx
#   fonts/    printer-resident and downloaded fonts: NarvoGfx
#   spool/    the spool side: NarvoSpl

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

set(NARVO_IFC_SOURCES ${CONFIG_SOURCES} ${DDI_SOURCES})

set(NARVO_SPL_SOURCES ${CONFIG_SOURCES} ${DDI_SOURCES} ${SPOOL_SOURCES} ${SHARED_SOURCES})
list(REMOVE_ITEM NARVO_SPL_SOURCES ${IFC_ENTRY} ${DDI_IFC_ONLY})

set(NARVO_GFX_SOURCES ${CONFIG_SOURCES} ${SHARED_SOURCES} ${RENDER_SOURCES} ${FONTS_SOURCES})
if(CONFIG_PDD_SOURCES)
  list(REMOVE_ITEM NARVO_GFX_SOURCES ${CONFIG_PDD_SOURCES})
endif()
list(REMOVE_ITEM NARVO_GFX_SOURCES ${CONFIG_PLUGIN_LOAD})
