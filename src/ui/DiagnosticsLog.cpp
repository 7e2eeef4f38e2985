#include "ui/DiagnosticsLog.h"

const QHash<QString, QString> &DiagnosticsLog::labels()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("captured"), QStringLiteral("Leitura recebida")},
        {QStringLiteral("rule_missing"), QStringLiteral("Regra local ausente")},
        {QStringLiteral("baseline"), QStringLiteral("Leitura inicial, sem alerta")},
        {QStringLiteral("duplicate"), QStringLiteral("Ocorrência já registrada")},
        {QStringLiteral("no_match"), QStringLiteral("A regra não correspondeu")},
        {QStringLiteral("matched"), QStringLiteral("Condição encontrada")},
        {QStringLiteral("source_unreadable"), QStringLiteral("Fonte sem texto acessível")},
        {QStringLiteral("source_unavailable"), QStringLiteral("Leitura incompleta")},
        {QStringLiteral("evaluation_failed"), QStringLiteral("Falha na comparação")},
        {QStringLiteral("received"), QStringLiteral("Alerta recebido")},
        {QStringLiteral("queued"), QStringLiteral("Alerta enviado à fila")},
        {QStringLiteral("audio_started"), QStringLiteral("Reprodução de áudio iniciada")},
        {QStringLiteral("audio_failed"), QStringLiteral("Falha ao iniciar o áudio")},
        {QStringLiteral("audio_fallback"), QStringLiteral("Som escolhido indisponível; usando som padrão")},
        {QStringLiteral("visual_presented"), QStringLiteral("Faixa exibida")},
        {QStringLiteral("muted"), QStringLiteral("Som silenciado")},
        {QStringLiteral("setup_started"), QStringLiteral("Configurando regra")},
        {QStringLiteral("setup_accepted"), QStringLiteral("Regra salva")},
        {QStringLiteral("setup_rejected"), QStringLiteral("Configuração não concluída")},
    };
    return table;
}
