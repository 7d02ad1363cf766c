#include "imagefile/file_names.h"

#include "imagefile/byte_exact_conv.h"

void UseByteExactFileNames()
{
    static ByteExactConv conversion;
    wxConvFileName = &conversion;
}

wxArrayString FileNameArguments(int argc, char** argv)
{
    wxArrayString arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(wxString(argv[i], *wxConvFileName));
    return arguments;
}

wxString PrintableText(const wxString& text)
{
    wxString out;
    for (const wxUniChar c : text) {
        const wxUint32 code = c.GetValue();
        unsigned char byte = 0;
        if (ByteExactConv::IsEscapedByte(static_cast<wchar_t>(code), byte))
            out += wxString::Format("\\x%02x", byte);
        else if (code == '\\')
            out += "\\\\";
        else if (code == '\n')
            out += "\\n";
        else if (code == '\t')
            out += "\\t";
        else if (code == '\r')
            out += "\\r";
        else if (code < 0x20 || code == 0x7F)
            out += wxString::Format("\\x%02x", code);
        else if (code >= 0x80 && code < 0xA0)  // the C1 controls, as their UTF-8
            out += wxString::Format("\\xc2\\x%02x", code);
        else if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            out += wxUniChar(0xFFFD);  // no character: nothing to show
        else
            out += c;
    }
    return out;
}

wxString ReadableText(const wxString& name)
{
    wxString out;
    for (const wxUniChar c : name) {
        unsigned char byte = 0;
        out += ByteExactConv::IsEscapedByte(static_cast<wchar_t>(c.GetValue()), byte)
                   ? wxUniChar(0xFFFD)
                   : c;
    }
    return out;
}
