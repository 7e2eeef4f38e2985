<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>AccessibilityPermission</name>
    <message>
        <source>Allow Tollbeck in this computer&apos;s accessibility settings to start.</source>
        <translation>Permita o Tollbeck nas configurações de acessibilidade do computador para começar.</translation>
    </message>
    <message>
        <source>Tollbeck could not read the open pages: quit and restart %1.</source>
        <translation>O Tollbeck não conseguiu ler as páginas abertas: feche e abra de novo %1.</translation>
    </message>
    <message>
        <source>Tollbeck could not read the open pages: allow page reading when Tollbeck asks (or in Tollbeck&apos;s tray menu), then restart %1.</source>
        <translation>O Tollbeck não conseguiu ler as páginas abertas: permita a leitura de páginas quando o Tollbeck pedir (ou no menu do Tollbeck na bandeja) e reinicie %1.</translation>
    </message>
</context>
<context>
    <name>AlertStream</name>
    <message>
        <source>Could not reach the server. Check your connection and try again.</source>
        <translation>Não consegui falar com o servidor. Confira a internet e tente de novo.</translation>
    </message>
    <message>
        <source>The connection to the server was lost. Trying again.</source>
        <translation>A conexão com o servidor caiu. Tentando de novo.</translation>
    </message>
    <message>
        <source>The server sent an over-long line on the alert stream.</source>
        <translation>O servidor mandou uma linha longa demais no fluxo de alertas.</translation>
    </message>
</context>
<context>
    <name>ApiClient</name>
    <message>
        <source>Could not reach the server. Check your connection and try again.</source>
        <translation>Não consegui falar com o servidor. Confira a internet e tente de novo.</translation>
    </message>
    <message>
        <source>Invalid identifier in the request address.</source>
        <translation>Identificador inválido no endereço da requisição.</translation>
    </message>
    <message>
        <source>%1 changed on %2</source>
        <translation>%1 mudou em %2</translation>
    </message>
    <message>
        <source>%1 on %2</source>
        <translation>%1 em %2</translation>
    </message>
    <message>
        <source>Every change of %1 on %2</source>
        <translation>Cada mudança de %1 em %2</translation>
    </message>
    <message>
        <source>Every new %1 on %2</source>
        <translation>Cada %1 novo em %2</translation>
    </message>
    <message>
        <source>The line with %1 changed</source>
        <translation>A linha com %1 mudou</translation>
    </message>
    <message>
        <source>A new line with %1</source>
        <translation>Uma linha nova com %1</translation>
    </message>
</context>
<context>
    <name>AppConfig</name>
    <message>
        <source>The server address (HKW_API_BASE_URL) must begin with https://.</source>
        <translation>O endereço do servidor (HKW_API_BASE_URL) precisa começar com https://.</translation>
    </message>
</context>
<context>
    <name>AuthStore</name>
    <message>
        <source>Could not reach the server. Check your connection and try again.</source>
        <translation>Não consegui falar com o servidor. Confira a internet e tente de novo.</translation>
    </message>
</context>
<context>
    <name>BrowserObservation</name>
    <message>
        <source>Edit this request to generate a local rule. AI is not used during monitoring.</source>
        <translation>Edite este pedido para gerar uma regra local. A IA não é usada durante o monitoramento.</translation>
    </message>
</context>
<context>
    <name>ContentDecisions</name>
    <message>
        <source>Monitoring accessible text in the selected pages and apps.</source>
        <translation>Monitorando o texto acessível nas páginas e apps selecionados.</translation>
    </message>
    <message>
        <source>The selected pages or apps are not exposing accessible text.</source>
        <translation>As páginas ou apps selecionados não estão expondo texto acessível.</translation>
    </message>
    <message>
        <source>Monitoring available text; some pages or apps do not expose accessible text.</source>
        <translation>Monitorando o texto disponível; algumas páginas ou apps não expõem texto acessível.</translation>
    </message>
    <message>
        <source>Waiting for a visible page or app in the foreground.</source>
        <translation>Aguardando uma página ou app visível em primeiro plano.</translation>
    </message>
    <message>
        <source>Waiting for accessible text in the selected pages or apps.</source>
        <translation>Aguardando texto acessível nas páginas ou apps selecionados.</translation>
    </message>
    <message>
        <source>Waiting for storage to recover before recording new occurrences.</source>
        <translation>Aguardando a recuperação do armazenamento para registrar novas ocorrências.</translation>
    </message>
    <message>
        <source>This watcher reached its stored page limit. Narrow its scope to continue.</source>
        <translation>Este monitor atingiu o limite de páginas armazenadas. Restrinja o escopo para continuar.</translation>
    </message>
    <message>
        <source>This watcher already tracks 50 open pages. Close one to watch another.</source>
        <translation>Este monitor já acompanha 50 páginas abertas. Feche uma para acompanhar outra.</translation>
    </message>
    <message>
        <source>This watcher already keeps too much page text. Narrow its scope to continue.</source>
        <translation>Este monitor já guarda texto demais das páginas abertas. Restrinja o escopo para continuar.</translation>
    </message>
    <message>
        <source>Waiting for the content interpreter.</source>
        <translation>Aguardando o interpretador de conteúdo.</translation>
    </message>
    <message>
        <source>Could not evaluate the whole content; retrying.</source>
        <translation>Não consegui avaliar o conteúdo completo; tentando novamente.</translation>
    </message>
    <message>
        <source>This reading does not prove the condition; waiting for the content to change.</source>
        <translation>Esta leitura não comprova a condição; aguardando mudança no conteúdo.</translation>
    </message>
    <message>
        <source>Explicit content on screen · up to %1 alert(s) while it stays.</source>
        <translation>Conteúdo explícito na tela · até %1 aviso(s) enquanto continuar.</translation>
    </message>
    <message>
        <source>Explicit content on screen · alerting every %1 s until you leave.</source>
        <translation>Conteúdo explícito na tela · alertando a cada %1 s até você sair.</translation>
    </message>
    <message>
        <source>Analyzing the whole page on this computer without uploading captures.</source>
        <translation>Analisando a página inteira neste computador, sem enviar capturas.</translation>
    </message>
    <message>
        <source>Analyzing what is on screen on this computer without uploading captures.</source>
        <translation>Analisando o que está na tela neste computador, sem enviar capturas.</translation>
    </message>
    <message>
        <source> off screen</source>
        <translation> fora da tela</translation>
    </message>
</context>
<context>
    <name>Evaluation</name>
    <message>
        <source>Evaluation is behind and may miss searches; waiting for the interpreter.</source>
        <translation>A avaliação está atrasada e pode perder pesquisas; aguardando o interpretador.</translation>
    </message>
    <message>
        <source>Waiting for the interpreter to evaluate the subject.</source>
        <translation>Aguardando o interpretador para avaliar o assunto.</translation>
    </message>
    <message>
        <source>Initial reading saved; waiting for the next navigation.</source>
        <translation>Leitura inicial registrada; aguardando a próxima navegação.</translation>
    </message>
    <message>
        <source>No new matching search in this reading.</source>
        <translation>Nenhuma nova pesquisa correspondente nesta leitura.</translation>
    </message>
    <message>
        <source>Waiting for the next visit.</source>
        <translation>Aguardando a próxima visita.</translation>
    </message>
    <message>
        <source>Matching search detected.</source>
        <translation>Pesquisa correspondente detectada.</translation>
    </message>
    <message>
        <source>Visit detected.</source>
        <translation>Visita detectada.</translation>
    </message>
    <message>
        <source>This reading lacks evidence; waiting for the next navigation.</source>
        <translation>Esta leitura não tem evidência suficiente; aguardando a próxima navegação.</translation>
    </message>
    <message>
        <source>Could not evaluate this reading; retrying.</source>
        <translation>Não consegui avaliar esta leitura; tentando novamente.</translation>
    </message>
</context>
<context>
    <name>KeptPage</name>
    <message>
        <source>Ticked %1 so the sign-in lasts longer.</source>
        <translation>Marquei %1 para o login durar mais.</translation>
    </message>
    <message>
        <source>Answered %1 so the sign-in stays.</source>
        <translation>Respondi %1 para o login não cair.</translation>
    </message>
    <message>
        <source>Answered %1 for you, as last time.</source>
        <translation>Respondi %1 por você, como da última vez.</translation>
    </message>
    <message>
        <source>Reading the page to find %1…</source>
        <translation>Lendo a página para achar %1…</translation>
    </message>
    <message>
        <source>I do not see what you asked for here yet. Go to the page where it appears.</source>
        <translation>Ainda não vejo aqui o que você pediu. Vá até a página onde isso aparece.</translation>
    </message>
    <message>
        <source>I did not press %1: it looks like it sends, pays, transfers, deletes, confirms or signs out. If that is right, press it yourself.</source>
        <translation>Não toquei em %1: parece enviar, pagar, transferir, apagar, confirmar ou sair. Se for isso mesmo, toque você.</translation>
    </message>
    <message>
        <source>Opened %1 for you.</source>
        <translation>Abri %1 para você.</translation>
    </message>
    <message>
        <source>I did not press %1: it sends a form. If that is right, press it yourself.</source>
        <translation>Não toquei em %1: ele envia um formulário. Se for isso mesmo, toque você.</translation>
    </message>
    <message>
        <source>%1 shows here. If this is the page, choose “This is the page”.</source>
        <translation>Aqui aparece %1. Se for esta a página, toque em “É esta página”.</translation>
    </message>
    <message>
        <source>Got it: watching %1.</source>
        <translation>Entendi: vou vigiar %1.</translation>
    </message>
</context>
<context>
    <name>KeptPages</name>
    <message>
        <source>Signed in. Taking this page over on the server…</source>
        <translation>Entrou. Assumindo esta página no servidor…</translation>
    </message>
</context>
<context>
    <name>LocalMatch</name>
    <message>
        <source>not: </source>
        <translation>não: </translation>
    </message>
    <message>
        <source>starts with </source>
        <translation>começa com </translation>
    </message>
    <message>
        <source>equals </source>
        <translation>igual a </translation>
    </message>
    <message>
        <source>contains </source>
        <translation>contém </translation>
    </message>
    <message>
        <source> and </source>
        <translation> e </translation>
    </message>
    <message>
        <source>or </source>
        <translation>ou </translation>
    </message>
    <message>
        <source>Saved rule — %1. Conditions must appear on the same line.</source>
        <translation>Regra salva — %1. As condições devem aparecer na mesma linha.</translation>
    </message>
    <message>
        <source>Saved rule — %1</source>
        <translation>Regra salva — %1</translation>
    </message>
</context>
<context>
    <name>LoopbackTicket</name>
    <message>
        <source>Connected</source>
        <translation>Pronto, conectado</translation>
    </message>
    <message>
        <source>Tollbeck on this computer is in your account. You can close this tab.</source>
        <translation>O Tollbeck deste computador está na sua conta. Pode fechar esta aba.</translation>
    </message>
</context>
<context>
    <name>MonitorTexts</name>
    <message>
        <source>at %1</source>
        <translation>às %1</translation>
    </message>
    <message>
        <source>yesterday at %1</source>
        <translation>ontem às %1</translation>
    </message>
    <message>
        <source>Replies to @%1&apos;s post</source>
        <translation>Respostas no post de @%1</translation>
    </message>
    <message>
        <source>Replies by @%1 on X</source>
        <translation>Respostas de @%1 no X</translation>
    </message>
    <message>
        <source>Posts by @%1 on X</source>
        <translation>Posts de @%1 no X</translation>
    </message>
    <message>
        <source>Posts and replies by @%1 on X</source>
        <translation>Posts e respostas de @%1 no X</translation>
    </message>
    <message>
        <source>Your webhook</source>
        <translation>Webhook próprio</translation>
    </message>
    <message>
        <source>Your site</source>
        <translation>Seu site</translation>
    </message>
    <message>
        <source>Connected server</source>
        <translation>Servidor conectado</translation>
    </message>
    <message>
        <source>Runs on the phone</source>
        <translation>Roda no celular</translation>
    </message>
    <message>
        <source>Runs on another computer</source>
        <translation>Roda em outro computador</translation>
    </message>
    <message>
        <source>replies</source>
        <translation>respostas</translation>
    </message>
    <message>
        <source>replies only</source>
        <translation>só respostas</translation>
    </message>
    <message>
        <source>posts only</source>
        <translation>só posts</translation>
    </message>
    <message>
        <source>posts and replies</source>
        <translation>posts e respostas</translation>
    </message>
    <message>
        <source>Now: %1</source>
        <translation>Agora: %1</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Pausado</translation>
    </message>
    <message>
        <source>Listening; nothing caught yet</source>
        <translation>Ouvindo; nenhum aviso ainda</translation>
    </message>
    <message>
        <source>Taking the first reading…</source>
        <translation>Fazendo a primeira leitura…</translation>
    </message>
    <message>
        <source>Source problem; retrying</source>
        <translation>Com problema na fonte; tentando de novo</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Desconectado</translation>
    </message>
    <message>
        <source>Active</source>
        <translation>Ativo</translation>
    </message>
    <message>
        <source>Last alert %1</source>
        <translation>Último alerta %1</translation>
    </message>
</context>
<context>
    <name>MonitoringCadence</name>
    <message>
        <source>Continuous</source>
        <translation>Contínuo</translation>
    </message>
    <message>
        <source>Text only</source>
        <translation>Somente texto</translation>
    </message>
    <message>
        <source>Via browser</source>
        <translation>Pelo navegador</translation>
    </message>
    <message>
        <source>Time between checks. Source responses, rate limits and analysis can delay the alert.</source>
        <translation>Intervalo configurado entre consultas. A resposta da fonte, limites de acesso e análise podem atrasar o alerta.</translation>
    </message>
    <message>
        <source>Checks the account when the platform reports changes. Groups nearby notices and keeps periodic checks to recover missed notices.</source>
        <translation>Confere a conta quando a plataforma avisa sobre mudanças. Agrupa avisos próximos e mantém consultas periódicas para recuperar avisos perdidos.</translation>
    </message>
    <message>
        <source>A reminder at the configured time or interval, on the chosen days and time zone.</source>
        <translation>Lembrete no horário ou intervalo configurado, respeitando os dias e o fuso escolhidos.</translation>
    </message>
    <message>
        <source>Receives events as soon as the source sends them. Connection and processing can add delay.</source>
        <translation>Recebe eventos assim que a fonte os envia. A conexão e o processamento podem acrescentar atraso.</translation>
    </message>
    <message>
        <source>Watches browsing continuously on this computer without using AI credits.</source>
        <translation>Observa a navegação continuamente neste computador, sem consumir créditos de IA.</translation>
    </message>
    <message>
        <source>Reads accessible text from pages and apps in the requested scope without using AI credits. This can include off-screen text; closed tabs are not read.</source>
        <translation>Lê o texto acessível das páginas e apps no escopo solicitado, sem consumir créditos de IA. Pode incluir texto fora da área visível; abas fechadas não são lidas.</translation>
    </message>
    <message>
        <source>Depends on readings from the authorized browser; check the connection status.</source>
        <translation>Depende de leituras do navegador autorizado; confira o estado da conexão.</translation>
    </message>
    <message>
        <source>This source has not reported how often it is read.</source>
        <translation>Esta fonte ainda não informou sua frequência de leitura.</translation>
    </message>
</context>
<context>
    <name>ObservationEngine</name>
    <message>
        <source>Allow Tollbeck in this computer&apos;s accessibility settings to start.</source>
        <translation>Permita o Tollbeck nas configurações de acessibilidade do computador para começar.</translation>
    </message>
</context>
<context>
    <name>PrivateChatCenter</name>
    <message>
        <source>Observe this conversation on this computer?</source>
        <translation>Observar esta conversa neste computador?</translation>
    </message>
    <message>
        <source>Tollbeck will read displayed conversation text, including your messages, for %1. No second login or extension. Keep the conversation selected in its browser window and this computer awake. Hidden or unloaded content cannot be checked. Desktop accessibility must be turned on.</source>
        <translation>O Tollbeck vai ler o texto exibido da conversa, incluindo suas mensagens, procurando %1. Sem segundo login nem extensão. Mantenha a conversa selecionada na janela do navegador e este computador acordado. Conteúdo oculto ou não carregado não pode ser verificado. É preciso ativar a acessibilidade da área de trabalho.</translation>
    </message>
    <message>
        <source>Authorize observation</source>
        <translation>Autorizar observação</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Browser connection could not start. Restart Tollbeck and try again.</source>
        <translation>A conexão com o navegador não iniciou. Reabra o Tollbeck e tente de novo.</translation>
    </message>
    <message>
        <source>Allow access to saved listeners to continue.</source>
        <translation>Permita o acesso aos monitores salvos para continuar.</translation>
    </message>
    <message>
        <source>Saved listeners could not be read. Your saved data has been preserved.</source>
        <translation>Não consegui ler os monitores salvos. Seus dados foram preservados.</translation>
    </message>
    <message>
        <source>Waiting for browser readings…</source>
        <translation>Aguardando leituras do navegador…</translation>
    </message>
    <message>
        <source>Needs browser authorization</source>
        <translation>Precisa de autorização no navegador</translation>
    </message>
    <message>
        <source>Could not save listeners. Allow access to saved data to continue.</source>
        <translation>Não consegui salvar os monitores. Permita o acesso aos dados salvos para continuar.</translation>
    </message>
    <message>
        <source>Could not save state. Check the keyring access.</source>
        <translation>Não consegui salvar o estado. Confira o acesso ao chaveiro.</translation>
    </message>
    <message>
        <source>Waiting for accessibility permission</source>
        <translation>Aguardando a permissão de Acessibilidade</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Pausado</translation>
    </message>
    <message>
        <source>Could not save pause. Close the observed tab to stop readings.</source>
        <translation>Não consegui salvar a pausa. Feche a aba observada para parar as leituras.</translation>
    </message>
    <message>
        <source>Could not save removal. Close the observed tab to stop readings.</source>
        <translation>Não consegui salvar a exclusão. Feche a aba observada para parar as leituras.</translation>
    </message>
    <message>
        <source>Background access saved. Keep the browser and Tollbeck running.</source>
        <translation>Acesso em segundo plano salvo. Mantenha o navegador e o Tollbeck abertos.</translation>
    </message>
    <message>
        <source>Already authorized. Keep the approved conversation open in your browser.</source>
        <translation>Já autorizado. Mantenha a conversa aprovada aberta no navegador.</translation>
    </message>
    <message>
        <source>Approval is already open in your browser.</source>
        <translation>A aprovação já está aberta no seu navegador.</translation>
    </message>
    <message>
        <source>Checking browser connection…</source>
        <translation>Verificando a conexão com o navegador…</translation>
    </message>
    <message>
        <source>Waiting for your approval in the browser</source>
        <translation>Aguardando sua aprovação no navegador</translation>
    </message>
    <message>
        <source>Could not open browser approval. Try connecting again.</source>
        <translation>Não consegui abrir a aprovação no navegador. Tente conectar de novo.</translation>
    </message>
    <message>
        <source>Connection cancelled</source>
        <translation>Conexão cancelada</translation>
    </message>
    <message>
        <source>Authorized · waiting for first reading</source>
        <translation>Autorizado · aguardando a primeira leitura</translation>
    </message>
    <message>
        <source>Waiting for readable replies in the approved tab</source>
        <translation>Aguardando respostas legíveis na aba aprovada</translation>
    </message>
    <message>
        <source>Observing in browser · checked just now</source>
        <translation>Observando no navegador · verificado agora</translation>
    </message>
</context>
<context>
    <name>PrivateChatReading</name>
    <message>
        <source>Authorization expired. Connect again when ready.</source>
        <translation>A autorização expirou. Conecte de novo quando quiser.</translation>
    </message>
    <message>
        <source>Browser connection unavailable. Monitoring has not started.</source>
        <translation>Conexão com o navegador indisponível. O monitor ainda não começou.</translation>
    </message>
    <message>
        <source>Waiting for background readings. Keep the browser and Tollbeck running; check whether the session needs login.</source>
        <translation>Aguardando leituras em segundo plano. Mantenha o navegador e o Tollbeck abertos; veja se a sessão pede login.</translation>
    </message>
    <message>
        <source>Not receiving readings. Open the approved tab in your browser.</source>
        <translation>Sem leituras. Abra a aba autorizada no navegador.</translation>
    </message>
    <message>
        <source>Allow Tollbeck in this computer&apos;s accessibility settings to start.</source>
        <translation>Permita o Tollbeck nas configurações de acessibilidade do computador para começar.</translation>
    </message>
    <message>
        <source>Access saved. Page unavailable; retrying automatically. Open the conversation in its browser window.</source>
        <translation>Acesso salvo. Página indisponível; tentando de novo. Abra a conversa na janela do navegador.</translation>
    </message>
    <message>
        <source>Access saved. The browser is not exposing readable content; retrying automatically.</source>
        <translation>Acesso salvo. O navegador não está mostrando conteúdo legível; tentando de novo.</translation>
    </message>
    <message>
        <source>Observing displayed conversation on this computer · checked just now</source>
        <translation>Observando a conversa aberta neste computador · verificado agora</translation>
    </message>
</context>
<context>
    <name>SiteVisitCenter</name>
    <message>
        <source>The keyring is unavailable, so site watchers are not being saved.</source>
        <translation>O chaveiro está indisponível, então os monitores de sites não estão sendo salvos.</translation>
    </message>
    <message>
        <source>Saved site watchers could not be read on this computer.</source>
        <translation>Não consegui ler os monitores de sites salvos neste computador.</translation>
    </message>
    <message>
        <source>Could not save this computer&apos;s watchers yet; retrying.</source>
        <translation>Ainda não consegui salvar os monitores deste computador; tentando de novo.</translation>
    </message>
    <message>
        <source>Already watching %1.</source>
        <translation>Já estou acompanhando %1.</translation>
    </message>
    <message>
        <source>Turn on accessibility for Tollbeck in this computer&apos;s settings to start.</source>
        <translation>Ative a acessibilidade do Tollbeck nas configurações do computador para começar.</translation>
    </message>
    <message>
        <source>Received from your account.</source>
        <translation>Recebido da sua conta.</translation>
    </message>
    <message>
        <source>Paused after its first alert.</source>
        <translation>Pausado depois do primeiro aviso.</translation>
    </message>
</context>
<context>
    <name>SiteVisitPass</name>
    <message>
        <source>Waiting for an accessible page; the session and browser must be available.</source>
        <translation>Aguardando uma página acessível; a sessão e o navegador precisam estar disponíveis.</translation>
    </message>
</context>
<context>
    <name>SiteVisitScope</name>
    <message>
        <source>any page/app · except Tollbeck</source>
        <translation>qualquer página/app · exceto Tollbeck</translation>
    </message>
    <message>
        <source>any app · except Tollbeck</source>
        <translation>qualquer app · exceto Tollbeck</translation>
    </message>
    <message>
        <source>%1 app</source>
        <translation>app %1</translation>
    </message>
    <message>
        <source>any site</source>
        <translation>qualquer site</translation>
    </message>
    <message>
        <source>any browser</source>
        <translation>qualquer navegador</translation>
    </message>
</context>
<context>
    <name>SiteVisitTexts</name>
    <message>
        <source>Content with %1</source>
        <translation>Conteúdo com %1</translation>
    </message>
    <message>
        <source>Searches about %1</source>
        <translation>Pesquisas sobre %1</translation>
    </message>
    <message>
        <source>Visits to %1</source>
        <translation>Visitas a %1</translation>
    </message>
    <message>
        <source> or </source>
        <translation> ou </translation>
    </message>
    <message>
        <source>%1 app</source>
        <translation>App %1</translation>
    </message>
    <message>
        <source>Visible content</source>
        <translation>Conteúdo visível</translation>
    </message>
    <message>
        <source>Photos, videos and GIFs</source>
        <translation>Fotos, vídeos e GIFs</translation>
    </message>
    <message>
        <source>Text only</source>
        <translation>Somente texto</translation>
    </message>
    <message>
        <source>The whole page in the foreground browser, including what is not on screen yet, and the foreground app&apos;s window. Off-screen images are downloaded and analyzed on this computer; videos only when visible. No API credits.</source>
        <translation>A página inteira do navegador em primeiro plano, inclusive o que ainda não está na tela, e a janela do app em primeiro plano. Imagens fora da tela são baixadas e analisadas neste computador; vídeos só quando visíveis. Sem créditos de API.</translation>
    </message>
    <message>
        <source>What is on screen: the page or app window in the foreground. Local analysis, with no uploaded captures or API credits.</source>
        <translation>O que está na tela: a página ou a janela do app em primeiro plano. Análise local, sem enviar capturas nem consumir créditos de API.</translation>
    </message>
    <message>
        <source>Reads the text exposed by pages and apps. This can include text outside the visible area. Does not recognize the contents of images or videos.</source>
        <translation>Lê o texto que as páginas e apps disponibilizam. Pode incluir texto fora da área visível. Não reconhece o conteúdo de imagens ou vídeos.</translation>
    </message>
    <message>
        <source>Every new “%1” on %2</source>
        <translation>Cada “%1” novo em %2</translation>
    </message>
    <message>
        <source>%1 on %2</source>
        <translation>%1 em %2</translation>
    </message>
</context>
<context>
    <name>SoundAsset</name>
    <message>
        <source>Money and sales</source>
        <translation>Dinheiro e vendas</translation>
    </message>
    <message>
        <source>Achievements</source>
        <translation>Conquistas</translation>
    </message>
    <message>
        <source>Celebrations</source>
        <translation>Celebrações</translation>
    </message>
    <message>
        <source>Subtle</source>
        <translation>Discretos</translation>
    </message>
    <message>
        <source>Messages</source>
        <translation>Mensagens</translation>
    </message>
    <message>
        <source>Attention</source>
        <translation>Atenção</translation>
    </message>
    <message>
        <source>Reminders</source>
        <translation>Lembretes</translation>
    </message>
    <message>
        <source>Playful</source>
        <translation>Divertidos</translation>
    </message>
    <message>
        <source>Magical</source>
        <translation>Mágicos</translation>
    </message>
    <message>
        <source>Errors</source>
        <translation>Erros</translation>
    </message>
    <message>
        <source>Calm</source>
        <translation>Calmos</translation>
    </message>
</context>
<context>
    <name>StripeBacking</name>
    <message>
        <source>A black island by the notch; the menu bar stays visible</source>
        <translation>Uma ilha preta junto ao notch; a barra continua visível</translation>
    </message>
    <message>
        <source>Covers the bar while the alert is up</source>
        <translation>Cobre a barra enquanto o alerta aparece</translation>
    </message>
    <message>
        <source>Lights up the bar, stays see-through</source>
        <translation>Ilumina a barra e continua transparente</translation>
    </message>
</context>
<context>
    <name>VisualPageObserver</name>
    <message>
        <source>Allow screen recording to detect visible images. Images stay on this computer.</source>
        <translation>Permita a gravação de tela para detectar imagens visíveis. As imagens ficam neste computador.</translation>
    </message>
    <message>
        <source>Preparing the local image detector…</source>
        <translation>Preparando o detector local de imagens…</translation>
    </message>
    <message>
        <source>Waiting for this page to be visible in the foreground browser.</source>
        <translation>Aguardando esta página ficar visível no navegador em primeiro plano.</translation>
    </message>
    <message>
        <source>Waiting for the app to be visible in the foreground.</source>
        <translation>Aguardando o app ficar visível em primeiro plano.</translation>
    </message>
    <message>
        <source>The screen capture did not answer; retrying.</source>
        <translation>A captura da tela não respondeu; tentando de novo.</translation>
    </message>
    <message>
        <source>Could not analyze the image locally; retrying.</source>
        <translation>Não foi possível analisar a imagem localmente; tentando novamente.</translation>
    </message>
    <message>
        <source>The page changed during capture; waiting for the next image.</source>
        <translation>A página mudou durante a leitura; aguardando a próxima imagem.</translation>
    </message>
</context>
</TS>
