<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>AccessibilityStepOffer</name>
    <message>
        <source>Let Tollbeck read the pages open in your browsers?</source>
        <translation>Permitir que o Tollbeck leia as páginas abertas nos navegadores?</translation>
    </message>
    <message>
        <source>Browsers show their pages to this computer&apos;s accessibility only when it is on as they start. Tollbeck will turn the session&apos;s accessibility on and add, in ~/.local/share/applications, a launcher for each Chromium-family browser found, the same as the system&apos;s, that starts it with page accessibility on. Quit and restart the browsers already open. To undo, uncheck “Allow page reading” in Tollbeck&apos;s tray menu.</source>
        <translation>Os navegadores só mostram as páginas à acessibilidade do computador quando ela está ligada ao abri-los. O Tollbeck vai ligar a acessibilidade da sessão e criar, em ~/.local/share/applications, um atalho para cada navegador da família Chromium encontrado, igual ao do sistema, que o abre com a acessibilidade das páginas ligada. Feche e abra de novo os navegadores já abertos. Para desfazer, desmarque “Permitir leitura de páginas” no menu do Tollbeck na bandeja.</translation>
    </message>
    <message>
        <source>Allow</source>
        <translation>Permitir</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Agora não</translation>
    </message>
</context>
<context>
    <name>AccountController</name>
    <message>
        <source>Paying for plans is not available yet.</source>
        <translation>O pagamento dos planos ainda não está disponível.</translation>
    </message>
    <message>
        <source>I will alert for new videos and Shorts from your subscribed channels. You do not need to keep YouTube open. The watcher shows the check interval; alerts depend on feed updates.</source>
        <translation>Vou avisar sobre novos vídeos e Shorts dos canais que você segue. Não precisa manter o YouTube aberto. O intervalo aparece no monitor; o alerta depende da atualização dos feeds.</translation>
    </message>
    <message>
        <source>I will watch new paid orders as requested. The watcher shows the check interval; you do not need to keep Mercado Livre open.</source>
        <translation>Vou acompanhar as novas vendas pagas conforme seu pedido. O intervalo aparece no monitor; não precisa manter a página do Mercado Livre aberta.</translation>
    </message>
    <message>
        <source>I will alert for new confirmed payments as requested. You do not need to keep Stripe open.</source>
        <translation>Vou avisar sobre novos pagamentos confirmados conforme seu pedido. Não precisa manter o Stripe aberto.</translation>
    </message>
    <message>
        <source>I will watch your TikTok profile goal as requested. The watcher shows the check interval.</source>
        <translation>Vou acompanhar a meta do seu perfil no TikTok conforme seu pedido. A frequência aparece no monitor.</translation>
    </message>
    <message>
        <source>Connected, but that server offered no tools.</source>
        <translation>Conectado, mas esse servidor não ofereceu nenhuma ferramenta.</translation>
    </message>
    <message>
        <source>Connected · %1 tools: %2</source>
        <translation>Conectado · %1 ferramentas: %2</translation>
    </message>
    <message>
        <source>Authorize in your browser. I will continue here when you finish.</source>
        <translation>Autorize no navegador. Vou continuar aqui quando terminar.</translation>
    </message>
    <message>
        <source>Authorization expired. Please connect again.</source>
        <translation>A autorização expirou. Tente conectar novamente.</translation>
    </message>
    <message>
        <source>Authorization canceled. Click Connect to try again.</source>
        <translation>Autorização cancelada. Toque em Conectar se quiser tentar de novo.</translation>
    </message>
    <message>
        <source>Could not finish connecting. Click Connect to try again.</source>
        <translation>Não consegui concluir a conexão. Toque em Conectar para tentar novamente.</translation>
    </message>
    <message>
        <source>YouTube connected. Make your request in Watchers.</source>
        <translation>YouTube conectado. Faça seu pedido na aba Monitores.</translation>
    </message>
</context>
<context>
    <name>AlertIntake</name>
    <message>
        <source>History could not refresh. Check your connection and try again.</source>
        <translation>Não consegui atualizar o histórico. Confira a conexão e tente de novo.</translation>
    </message>
    <message>
        <source>Private conversation</source>
        <translation>Conversa privada</translation>
    </message>
    <message>
        <source>Watcher created</source>
        <translation>Monitor criado</translation>
    </message>
    <message>
        <source>%1 appeared %2 new time(s).</source>
        <translation>%1 apareceu %2 nova(s) vez(es).</translation>
    </message>
    <message>
        <source>“%1” on this computer</source>
        <translation>“%1” neste computador</translation>
    </message>
    <message>
        <source>Matching content on this computer</source>
        <translation>Conteúdo correspondente neste computador</translation>
    </message>
    <message>
        <source>opened on this computer</source>
        <translation>aberto neste computador</translation>
    </message>
</context>
<context>
    <name>AlertPresentation</name>
    <message>
        <source>Red</source>
        <translation>Vermelho</translation>
    </message>
    <message>
        <source>Amber</source>
        <translation>Âmbar</translation>
    </message>
    <message>
        <source>Orange</source>
        <translation>Laranja</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Verde</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Azul</translation>
    </message>
    <message>
        <source>Something broke and it is costing you</source>
        <translation>Algo quebrou e está custando caro</translation>
    </message>
    <message>
        <source>Something is blocked, waiting on you</source>
        <translation>Algo está travado, esperando você</translation>
    </message>
    <message>
        <source>Worth a look soon, not blocking</source>
        <translation>Vale olhar logo, sem bloquear nada</translation>
    </message>
    <message>
        <source>Finished successfully</source>
        <translation>Concluído com sucesso</translation>
    </message>
    <message>
        <source>Ambient progress note</source>
        <translation>Nota de progresso discreta</translation>
    </message>
    <message>
        <source>Pulse</source>
        <translation>Pulso</translation>
    </message>
    <message>
        <source>Heartbeat</source>
        <translation>Batimento</translation>
    </message>
    <message>
        <source>Scanner</source>
        <translation>Varredura</translation>
    </message>
    <message>
        <source>Sweep</source>
        <translation>Deslize</translation>
    </message>
    <message>
        <source>Fill</source>
        <translation>Preenchimento</translation>
    </message>
    <message>
        <source>Blink</source>
        <translation>Piscar</translation>
    </message>
    <message>
        <source>Aurora</source>
        <translation>Aurora</translation>
    </message>
    <message>
        <source>Edges</source>
        <translation>Bordas</translation>
    </message>
    <message>
        <source>Siren</source>
        <translation>Sirene</translation>
    </message>
    <message>
        <source>Ripple</source>
        <translation>Ondas</translation>
    </message>
    <message>
        <source>Cash</source>
        <translation>Dinheiro</translation>
    </message>
    <message>
        <source>Soft chime</source>
        <translation>Sino suave</translation>
    </message>
    <message>
        <source>Bubble</source>
        <translation>Bolha</translation>
    </message>
    <message>
        <source>Wood tick</source>
        <translation>Tique</translation>
    </message>
    <message>
        <source>Sparkle</source>
        <translation>Brilho</translation>
    </message>
    <message>
        <source>Money coming in</source>
        <translation>Dinheiro entrando</translation>
    </message>
    <message>
        <source>A quiet heads-up</source>
        <translation>Aviso discreto</translation>
    </message>
    <message>
        <source>A visit or a message</source>
        <translation>Visita ou mensagem</translation>
    </message>
    <message>
        <source>Routine, reminders</source>
        <translation>Rotina, lembretes</translation>
    </message>
    <message>
        <source>A goal reached</source>
        <translation>Meta alcançada</translation>
    </message>
    <message>
        <source>click to stop</source>
        <translation>clique para parar</translation>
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
    <name>AppErrors</name>
    <message>
        <source>This monitor or sound is no longer available.</source>
        <translation>Este monitor ou som não está mais disponível.</translation>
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
    <name>BetaNotice</name>
    <message>
        <source>Test version: something may still fail. Money in the bank (Pix) and phone apps: create them in Tollbeck on the phone, and this computer hears them at once. Sites you sign in to here: create them here.</source>
        <translation>Versão de testes: algo ainda pode falhar. Dinheiro no banco (Pix) e apps do celular: crie pelo Tollbeck do celular, e este computador ouve na hora. Sites em que você entra aqui: crie aqui.</translation>
    </message>
    <message>
        <source>Got it</source>
        <translation>Entendi</translation>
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
    <name>Composer</name>
    <message>
        <source>Use this example</source>
        <translation>Usar este exemplo</translation>
    </message>
    <message>
        <source>AI is used only to create and edit watchers.</source>
        <translation>A IA é usada somente para criar e editar monitores.</translation>
    </message>
    <message>
        <source>Change “%1”…</source>
        <translation>Mude “%1”…</translation>
    </message>
    <message>
        <source>Say what to change about this watcher…</source>
        <translation>Diga o que mudar neste monitor…</translation>
    </message>
    <message>
        <source>Used to understand and set up your request.</source>
        <translation>Usada para entender e configurar seu pedido.</translation>
    </message>
    <message>
        <source>Monitoring: no AI calls</source>
        <translation>Monitoramento: sem chamadas à IA</translation>
    </message>
    <message>
        <source>Chat AI: %1</source>
        <translation>IA do chat: %1</translation>
    </message>
    <message>
        <source>No AI model configured</source>
        <translation>Sem modelo de IA configurado</translation>
    </message>
</context>
<context>
    <name>ComposerField</name>
    <message>
        <source>What do you want to hear about?</source>
        <translation>O que você quer ouvir?</translation>
    </message>
</context>
<context>
    <name>ConnectionPill</name>
    <message>
        <source>Waiting for approval</source>
        <translation>Aguardando aprovação</translation>
    </message>
    <message>
        <source>Reconnecting</source>
        <translation>Reconectando</translation>
    </message>
    <message>
        <source>Signed out</source>
        <translation>Desconectado</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Conectando…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Conectado</translation>
    </message>
</context>
<context>
    <name>ConnectionsPane</name>
    <message>
        <source>Connections</source>
        <translation>Conexões</translation>
    </message>
    <message>
        <source>Authorize your accounts to watch private data. You choose access and can disconnect later.</source>
        <translation>Autorize suas contas para acompanhar dados privados. Você escolhe o acesso e pode desconectar depois.</translation>
    </message>
    <message>
        <source>Advanced options</source>
        <translation>Opções avançadas</translation>
    </message>
    <message>
        <source>New videos and Shorts from channels you subscribe to.</source>
        <translation>Novos vídeos e Shorts dos canais que você segue.</translation>
    </message>
    <message>
        <source>Connect YouTube</source>
        <translation>Conectar YouTube</translation>
    </message>
    <message>
        <source>This connection is not available in Tollbeck yet.</source>
        <translation>A conexão ainda não está disponível no Tollbeck.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Desconectar</translation>
    </message>
    <message>
        <source>name</source>
        <translation>nome</translation>
    </message>
    <message>
        <source>header (optional)</source>
        <translation>cabeçalho (opcional)</translation>
    </message>
    <message>
        <source>key (optional)</source>
        <translation>chave (opcional)</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Conectar</translation>
    </message>
    <message>
        <source>Tollbeck only uses tools the server declares as read-only.</source>
        <translation>O Tollbeck só usa ferramentas que o servidor declara como leitura.</translation>
    </message>
    <message>
        <source>MCP servers</source>
        <translation>Servidores MCP</translation>
    </message>
    <message>
        <source>%1 connected</source>
        <translation>%1 conectados</translation>
    </message>
    <message>
        <source>No tools listed</source>
        <translation>Nenhuma ferramenta listada</translation>
    </message>
    <message>
        <source>Authorized destination, e.g. %1</source>
        <translation>Endereço autorizado, ex.: %1</translation>
    </message>
    <message>
        <source>value</source>
        <translation>valor</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Salvar</translation>
    </message>
    <message>
        <source>The key is only sent to the destination you authorize. Check the service’s official address before saving.</source>
        <translation>A chave só é enviada ao endereço que você autorizar. Confira o endereço oficial do serviço antes de salvar.</translation>
    </message>
    <message>
        <source>API keys</source>
        <translation>Chaves de API</translation>
    </message>
    <message>
        <source>%1 saved</source>
        <translation>%1 salvas</translation>
    </message>
    <message>
        <source>Authorize a destination by saving this key again</source>
        <translation>Autorize um endereço salvando esta chave novamente</translation>
    </message>
    <message>
        <source>Show or hide</source>
        <translation>Mostrar ou ocultar</translation>
    </message>
    <message>
        <source>Only the computer that saved it can show it</source>
        <translation>Só o computador que salvou pode mostrar</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Excluir</translation>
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
    <name>ConversationController</name>
    <message>
        <source>%1 · default</source>
        <translation>%1 · padrão</translation>
    </message>
    <message>
        <source>Stopped. Existing watchers keep running.</source>
        <translation>Parado. Os monitores existentes continuam funcionando.</translation>
    </message>
    <message>
        <source>The requested credential was saved. Continue setting up the watcher.</source>
        <translation>A credencial solicitada foi salva. Continue a configuração do monitor.</translation>
    </message>
    <message>
        <source>The credential was saved, but I could not continue the setup now. Ask again once saved data is available.</source>
        <translation>A credencial foi salva, mas não consegui continuar a configuração agora. Peça de novo quando os dados salvos estiverem disponíveis.</translation>
    </message>
    <message>
        <source>Could not save the credential. It was not sent to chat; please try again.</source>
        <translation>Não consegui salvar a credencial. Ela não foi enviada ao chat; tente novamente.</translation>
    </message>
    <message>
        <source>Could not save the watcher on this computer. Please try again.</source>
        <translation>Não consegui salvar o monitor neste computador. Tente novamente.</translation>
    </message>
    <message>
        <source>I will watch the page on this computer. Keep the computer, Tollbeck and the page open.</source>
        <translation>Vou observar a página neste computador. Mantenha o computador, o Tollbeck e a página abertos.</translation>
    </message>
    <message>
        <source>No earlier messages were saved for this watcher.</source>
        <translation>Nenhuma mensagem anterior foi salva para este monitor.</translation>
    </message>
    <message>
        <source>Watching %1 on this computer. If you want to narrow the subject or sources, just ask.</source>
        <translation>Acompanho %1 neste computador. Se quiser restringir o assunto ou as fontes, é só pedir.</translation>
    </message>
    <message>
        <source>Watching %2 for “%1”.</source>
        <translation>Observando “%1” em %2.</translation>
    </message>
    <message>
        <source>Checking the source connection.</source>
        <translation>Verificando a conexão com a fonte.</translation>
    </message>
    <message>
        <source>POST anything here and you will hear it. Shown once — copy it now.</source>
        <translation>Envie um POST para este endereço e você vai ouvir. Ele aparece só uma vez — copie agora.</translation>
    </message>
    <message>
        <source>Could not remove the watcher: %1</source>
        <translation>Não consegui remover o monitor: %1</translation>
    </message>
    <message>
        <source>Removed. Say it another way?</source>
        <translation>Removido. Quer pedir de outro jeito?</translation>
    </message>
    <message>
        <source>Copied.</source>
        <translation>Copiado.</translation>
    </message>
    <message>
        <source>The “%1” watcher is still active, unchanged.</source>
        <translation>O monitor “%1” continua ativo, como estava.</translation>
    </message>
    <message>
        <source>Edit this request to generate a local rule. AI is not used during monitoring.</source>
        <translation>Edite este pedido para gerar uma regra local. A IA não é usada durante o monitoramento.</translation>
    </message>
    <message>
        <source>✓ Updated. %1</source>
        <translation>✓ Atualizado. %1</translation>
    </message>
    <message>
        <source>✓ Active on this computer. %1</source>
        <translation>✓ Ativado neste computador. %1</translation>
    </message>
    <message>
        <source>This site&apos;s sign-in window no longer closes by itself: on the exact page, choose “This is the page — watch it”.</source>
        <translation>A janela de login deste site não fecha mais sozinha: quando estiver na página exata, toque em “É esta página — pode vigiar”.</translation>
    </message>
    <message>
        <source>The sign-in window closes by itself again once it finds the page.</source>
        <translation>A janela de login volta a fechar sozinha quando achar a página.</translation>
    </message>
    <message>
        <source>I could not save the phone version right now; ask the same in Tollbeck on Android.</source>
        <translation>Não consegui salvar a versão do celular agora; peça o mesmo no Tollbeck do Android.</translation>
    </message>
    <message>
        <source>I could not save the phone watcher right now. Try again in a moment.</source>
        <translation>Não consegui salvar o monitor do celular agora. Tente de novo em instantes.</translation>
    </message>
</context>
<context>
    <name>ConversationDock</name>
    <message>
        <source>Undo the watcher just created</source>
        <translation>Desfazer o monitor criado</translation>
    </message>
    <message>
        <source>Copy conversation (Ctrl+Shift+C)</source>
        <translation>Copiar conversa (Ctrl+Shift+C)</translation>
    </message>
    <message>
        <source>Close the conversation (Esc)</source>
        <translation>Fechar a conversa (Esc)</translation>
    </message>
    <message>
        <source>Connect a private conversation</source>
        <translation>Conectar conversa privada</translation>
    </message>
    <message>
        <source>Authorize in the browser…</source>
        <translation>Autorizar no navegador…</translation>
    </message>
    <message>
        <source>Uses your existing browser session. This computer must stay awake.</source>
        <translation>Usa a sessão que você já tem no navegador. O computador precisa continuar ligado.</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copiar</translation>
    </message>
    <message>
        <source>Use %1</source>
        <translation>Usar %1</translation>
    </message>
    <message>
        <source>Connect %1</source>
        <translation>Conectar %1</translation>
    </message>
    <message>
        <source>The site will ask for read access. We do not need your password.</source>
        <translation>O site pedirá permissão de leitura. Não precisamos da sua senha.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Conversation about this watcher</source>
        <translation>Conversa sobre este monitor</translation>
    </message>
    <message>
        <source>Conversation</source>
        <translation>Conversa</translation>
    </message>
    <message>
        <source>Opening the conversation…</source>
        <translation>Abrindo a conversa…</translation>
    </message>
    <message>
        <source>Exact word “%1” in the assistant&apos;s replies.</source>
        <translation>Palavra exata “%1” nas respostas do assistente.</translation>
    </message>
</context>
<context>
    <name>CredentialEntry</name>
    <message>
        <source>Filled field</source>
        <translation>Campo preenchido</translation>
    </message>
    <message>
        <source>The fields are filled for this request. The key will stay saved in your account, outside the conversation.</source>
        <translation>Os campos foram preenchidos para este pedido. A chave ficará salva na sua conta, fora da conversa.</translation>
    </message>
    <message>
        <source>Use the open page on this computer</source>
        <translation>Usar a página aberta neste computador</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Connect %1</source>
        <translation>Conectar %1</translation>
    </message>
    <message>
        <source>API key or personal token</source>
        <translation>Chave ou token pessoal</translation>
    </message>
    <message>
        <source>Permissions: %1</source>
        <translation>Permissões: %1</translation>
    </message>
    <message>
        <source>How to get this credential</source>
        <translation>Como obter esta credencial</translation>
    </message>
    <message>
        <source>Saving…</source>
        <translation>Salvando…</translation>
    </message>
    <message>
        <source>Save and continue</source>
        <translation>Salvar e continuar</translation>
    </message>
</context>
<context>
    <name>DeliveryChoicesEditor</name>
    <message>
        <source>Play on</source>
        <translation>Tocar em</translation>
    </message>
    <message>
        <source>Phone and computer</source>
        <translation>Celular e computador</translation>
    </message>
    <message>
        <source>Phone only</source>
        <translation>Só no celular</translation>
    </message>
    <message>
        <source>Computer only</source>
        <translation>Só no computador</translation>
    </message>
    <message>
        <source>Alert</source>
        <translation>Alertar</translation>
    </message>
    <message>
        <source>Always</source>
        <translation>Sempre</translation>
    </message>
    <message>
        <source>Only with headphones</source>
        <translation>Só com fone</translation>
    </message>
    <message>
        <source>Only without headphones</source>
        <translation>Só sem fone</translation>
    </message>
    <message>
        <source>Alert text</source>
        <translation>Texto do alerta</translation>
    </message>
    <message>
        <source>Brief</source>
        <translation>Resumido</translation>
    </message>
    <message>
        <source>Full</source>
        <translation>Completo</translation>
    </message>
    <message>
        <source>On screen</source>
        <translation>Aviso na tela</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Mostrar</translation>
    </message>
    <message>
        <source>Sound only</source>
        <translation>Só som</translation>
    </message>
    <message>
        <source>Repeat the sound</source>
        <translation>Repetir o som</translation>
    </message>
    <message>
        <source>Once</source>
        <translation>Uma vez</translation>
    </message>
    <message>
        <source>Until I stop it (alarm)</source>
        <translation>Até eu parar (alarme)</translation>
    </message>
    <message>
        <source>Here it rings until you click the stripe, so it always shows. On the phone, until you tap Stop.</source>
        <translation>Aqui toca até você clicar na faixa (por isso sempre aparece). No celular, até tocar em Parar.</translation>
    </message>
    <message>
        <source>Volume on the phone</source>
        <translation>Volume no celular</translation>
    </message>
    <message>
        <source>Ring and notifications</source>
        <translation>Toques e notificações</translation>
    </message>
    <message>
        <source>Media</source>
        <translation>Mídia</translation>
    </message>
    <message>
        <source>Vibration on the phone</source>
        <translation>Vibração no celular</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Padrão</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Sem vibração</translation>
    </message>
    <message>
        <source>Short</source>
        <translation>Curta</translation>
    </message>
    <message>
        <source>Long</source>
        <translation>Longa</translation>
    </message>
    <message>
        <source>Heartbeat</source>
        <translation>Batida de coração</translation>
    </message>
    <message>
        <source>Pulses</source>
        <translation>Pulsos</translation>
    </message>
</context>
<context>
    <name>DurationEditor</name>
    <message>
        <source>Time on screen</source>
        <translation>Tempo na tela</translation>
    </message>
    <message>
        <source>Seconds</source>
        <translation>Segundos</translation>
    </message>
    <message>
        <source>Alert duration in seconds</source>
        <translation>Duração do alerta em segundos</translation>
    </message>
    <message>
        <source>s · 0 stays until dismissed</source>
        <translation>s · 0 fica até você dispensar</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Aplicar</translation>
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
    <name>HandOverBanner</name>
    <message>
        <source>This is the page — watch it</source>
        <translation>É esta página — pode vigiar</translation>
    </message>
    <message>
        <source>To say yourself which page is the right one.</source>
        <translation>Para dizer você mesmo qual é a página certa.</translation>
    </message>
    <message>
        <source>Close by itself when found</source>
        <translation>Fechar sozinho ao achar</translation>
    </message>
    <message>
        <source>Off: the window closes only when you choose “This is the page”.</source>
        <translation>Desligado: a janela só fecha quando você tocar em “É esta página”.</translation>
    </message>
    <message>
        <source>step 1 of 2</source>
        <translation>passo 1 de 2</translation>
    </message>
    <message>
        <source>step 2 of 2</source>
        <translation>passo 2 de 2</translation>
    </message>
    <message>
        <source>done</source>
        <translation>pronto</translation>
    </message>
    <message>
        <source>Sign in here, in this window</source>
        <translation>Entre na sua conta aqui nesta janela</translation>
    </message>
    <message>
        <source>Now open the page showing “%1”</source>
        <translation>Agora abra a página onde aparece “%1”</translation>
    </message>
    <message>
        <source>Found “%1” here. Is this the page?</source>
        <translation>Achei “%1” aqui. É esta a página?</translation>
    </message>
    <message>
        <source>Found “%1” — leave it to me</source>
        <translation>Achei “%1” — pode deixar comigo</translation>
    </message>
    <message>
        <source>When you are on the page showing “%1”, choose “This is the page”.</source>
        <translation>Quando estiver na página onde aparece “%1”, toque em “É esta página”.</translation>
    </message>
    <message>
        <source>Then, as soon as the page with “%1” shows, this window closes by itself.</source>
        <translation>Depois, assim que a página com “%1” aparecer, a janela fecha sozinha.</translation>
    </message>
    <message>
        <source>Go to the statement, the sales or wherever it shows. Site notices you answered before, I answer for you.</source>
        <translation>Vá até o extrato, as vendas ou onde isso aparece. Avisos do site que você já respondeu, eu respondo por você.</translation>
    </message>
    <message>
        <source>If it is, choose “This is the page”. If not, keep browsing.</source>
        <translation>Se for, toque em “É esta página”. Se não, continue navegando.</translation>
    </message>
    <message>
        <source>Handing it to the server; this window closes in a moment and I tell you once when it is watching.</source>
        <translation>Passando para o servidor; a janela fecha em instantes e aviso uma vez quando estiver vigiando.</translation>
    </message>
</context>
<context>
    <name>HeaderBar</name>
    <message>
        <source>Send a test alert</source>
        <translation>Enviar alerta de teste</translation>
    </message>
    <message>
        <source>Connections</source>
        <translation>Conexões</translation>
    </message>
    <message>
        <source>How alerts look</source>
        <translation>Aparência dos alertas</translation>
    </message>
    <message>
        <source>Plans and subscription…</source>
        <translation>Planos e assinatura…</translation>
    </message>
    <message>
        <source>Export my data</source>
        <translation>Exportar meus dados</translation>
    </message>
    <message>
        <source>Delete my account…</source>
        <translation>Apagar minha conta…</translation>
    </message>
    <message>
        <source>Sign out</source>
        <translation>Sair</translation>
    </message>
    <message>
        <source>Delete your account and everything in it?</source>
        <translation>Apagar sua conta e tudo que ela guarda?</translation>
    </message>
    <message>
        <source>Watchers, history, keys and connections are removed. Subscriptions are cancelled first.</source>
        <translation>Monitores, histórico, chaves e conexões desta conta são removidos. Assinaturas são canceladas antes.</translation>
    </message>
    <message>
        <source>Delete forever</source>
        <translation>Apagar para sempre</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>HistoryPane</name>
    <message>
        <source>“%1” appeared %2 time(s)</source>
        <translation>“%1” apareceu %2 vez(es)</translation>
    </message>
    <message>
        <source>Private conversation</source>
        <translation>Conversa privada</translation>
    </message>
    <message>
        <source>Occurrence on this computer</source>
        <translation>Ocorrência neste computador</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Hoje</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Ontem</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Histórico</translation>
    </message>
    <message>
        <source>Alerts saved to your account and occurrences on this computer.</source>
        <translation>Alertas salvos na sua conta e ocorrências deste computador.</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Atualizar</translation>
    </message>
    <message>
        <source>No alerts yet</source>
        <translation>Nenhum alerta ainda</translation>
    </message>
    <message>
        <source>When something happens, it shows up here.</source>
        <translation>Quando algo acontecer, ele aparece aqui.</translation>
    </message>
    <message>
        <source>Saved on this computer</source>
        <translation>Salvo neste computador</translation>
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
    <name>KeptPageWindow</name>
    <message>
        <source>Back</source>
        <translation>Voltar</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>Carregar de novo</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Endereço</translation>
    </message>
    <message>
        <source>Keep this page</source>
        <translation>Manter esta página</translation>
    </message>
    <message>
        <source>Stop keeping</source>
        <translation>Parar de manter</translation>
    </message>
    <message>
        <source>Keep this page open</source>
        <translation>Manter esta página aberta</translation>
    </message>
    <message>
        <source>Alert on each</source>
        <translation>Avisar a cada</translation>
    </message>
    <message>
        <source>word shown with each sale, e.g. Paid</source>
        <translation>palavra que aparece a cada venda, ex.: Aprovado</translation>
    </message>
    <message>
        <source>Alert me</source>
        <translation>Avisar</translation>
    </message>
    <message>
        <source>On the server, without the computer</source>
        <translation>No servidor, sem o computador</translation>
    </message>
    <message>
        <source>The server loads this page with your sign-in every minute and alerts, even with the computer off.</source>
        <translation>O servidor carrega esta página com o seu login a cada minuto e avisa, mesmo com o computador desligado.</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Página</translation>
    </message>
    <message>
        <source>The page did not show in this window.</source>
        <translation>A página não apareceu nesta janela.</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>Tentar de novo</translation>
    </message>
    <message>
        <source>Tollbeck keeps this page open and reading, even with this window and your browser closed. You can close the window.</source>
        <translation>O Tollbeck mantém esta página aberta e lendo, mesmo com esta janela e o navegador fechados. Pode fechar a janela.</translation>
    </message>
    <message>
        <source>Sign in and open the page you want to watch, then choose Keep this page open.</source>
        <translation>Entre na sua conta e abra a página que você quer acompanhar; depois toque em Manter esta página aberta.</translation>
    </message>
    <message>
        <source>Done: this computer and your phone are alerted on each new “%1” on this page.</source>
        <translation>Pronto: aviso neste computador e no celular a cada “%1” novo nesta página.</translation>
    </message>
    <message>
        <source>Done: the server watches this page and alerts your phone and this computer on each new “%1”, with the computer off. You can close the window.</source>
        <translation>Pronto: o servidor vigia esta página e avisa no celular e aqui a cada “%1” novo, com o computador desligado. Pode fechar a janela.</translation>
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
    <name>KeptPagesController</name>
    <message>
        <source>Tollbeck is not ready.</source>
        <translation>O Tollbeck não está pronto.</translation>
    </message>
    <message>
        <source>The site asked to sign in again. Sign in in the window I opened and I keep watching.</source>
        <translation>O site pediu login de novo. Entre na janela que abri para eu continuar vigiando.</translation>
    </message>
    <message>
        <source>The page kept open went somewhere else; you may need to sign in again. See Connections.</source>
        <translation>A página mantida aberta foi para outro lugar; talvez precise entrar de novo. Veja em Conexões.</translation>
    </message>
    <message>
        <source>Type the word that appears with each sale.</source>
        <translation>Digite a palavra que aparece a cada venda.</translation>
    </message>
    <message>
        <source>Could not save the watcher. Check that you are signed in.</source>
        <translation>Não consegui salvar o monitor. Confira se você entrou na sua conta.</translation>
    </message>
    <message>
        <source>Done: the server watches %1 around the clock. You can close everything, even turn the computer off; alerts here and on your phone.</source>
        <translation>Pronto: o servidor vigia %1 24/7. Pode fechar tudo e até desligar o computador; aviso aqui e no celular.</translation>
    </message>
    <message>
        <source>This site only opens on this computer, so this computer watches %1 (keep it on). Alerts here and on your phone.</source>
        <translation>Esse site só abre neste computador, então vigio %1 por este computador (deixe-o ligado). Aviso aqui e no celular.</translation>
    </message>
    <message>
        <source>%1 ends the sign-in after ~%2 min, so its site cannot be watched around the clock. On Android, allow Tollbeck notification access: the bank&apos;s app alerts at once. To watch the site now, use Sign in again… on the watcher.</source>
        <translation>%1 encerra o login depois de ~%2 min, então pelo site não dá para vigiar 24/7. No Android, permita o acesso às notificações do Tollbeck: o app do banco avisa na hora. Para vigiar pelo site agora, use Entrar de novo… no monitor.</translation>
    </message>
    <message>
        <source>The sign-in the server used on %1 expired. Sign in again in the window I opened; it closes by itself and I keep watching.</source>
        <translation>O login que o servidor usava em %1 expirou. Entre de novo na janela que abri; ela fecha sozinha e eu continuo vigiando.</translation>
    </message>
</context>
<context>
    <name>KeptPagesSection</name>
    <message>
        <source>For sites without an API key: sign in once here and Tollbeck keeps the page open and reading, day and night, even with your browser closed and the screen locked.</source>
        <translation>Para sites sem chave de API: entre uma vez aqui e o Tollbeck mantém a página aberta e lendo, dia e noite, mesmo com o navegador fechado e a tela bloqueada.</translation>
    </message>
    <message>
        <source>address, e.g. %1</source>
        <translation>endereço, ex.: %1</translation>
    </message>
    <message>
        <source>Page address</source>
        <translation>Endereço da página</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Abrir</translation>
    </message>
    <message>
        <source>Pages open in Tollbeck</source>
        <translation>Páginas abertas no Tollbeck</translation>
    </message>
    <message>
        <source>It opened another page; you may need to sign in again. Choose Show.</source>
        <translation>Abriu outra página; talvez precise entrar de novo. Toque em Mostrar.</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Mostrar</translation>
    </message>
    <message>
        <source>Stop keeping it open</source>
        <translation>Parar de manter aberta</translation>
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
    <name>LocalWatcherEditor</name>
    <message>
        <source>While it stays on screen</source>
        <translation>Enquanto estiver na tela</translation>
    </message>
    <message>
        <source>Once each time it appears</source>
        <translation>1 vez cada vez que aparecer</translation>
    </message>
    <message>
        <source>3 times each time it appears</source>
        <translation>3 vezes cada vez que aparecer</translation>
    </message>
    <message>
        <source>Only the first time</source>
        <translation>Só a primeira vez</translation>
    </message>
    <message>
        <source>Also alert for what is off screen</source>
        <translation>Avisar também pelo que está fora da tela</translation>
    </message>
    <message>
        <source>Off: only what you are already seeing. On: the whole page, even where you have not scrolled yet.</source>
        <translation>Desligado: só o que você já está vendo. Ligado: a página inteira, mesmo onde você ainda não rolou.</translation>
    </message>
    <message>
        <source>Repeat the alert</source>
        <translation>Repetir o aviso</translation>
    </message>
    <message>
        <source>Reading the screen needs an X11 session. In this Wayland session, only windows of X11 programs can be read.</source>
        <translation>Ler a tela precisa de uma sessão X11. Nesta sessão Wayland, só as janelas de programas X11 podem ser lidas.</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>Cor</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Som</translation>
    </message>
</context>
<context>
    <name>LookPane</name>
    <message>
        <source>Island</source>
        <translation>Ilha</translation>
    </message>
    <message>
        <source>Solid</source>
        <translation>Sólido</translation>
    </message>
    <message>
        <source>Glass</source>
        <translation>Vidro</translation>
    </message>
    <message>
        <source>How alerts look</source>
        <translation>Aparência dos alertas</translation>
    </message>
    <message>
        <source>Tap to see and hear. Applies to this computer only.</source>
        <translation>Toque para ver e ouvir. Vale só para este computador.</translation>
    </message>
    <message>
        <source>Stripe style</source>
        <translation>Estilo da faixa</translation>
    </message>
    <message>
        <source>Alert volume</source>
        <translation>Volume dos alertas</translation>
    </message>
    <message>
        <source>Speakers</source>
        <translation>Alto-falantes</translation>
    </message>
    <message>
        <source>Headphones</source>
        <translation>Fones de ouvido</translation>
    </message>
    <message>
        <source>A share of the computer&apos;s volume, by whether sound goes to the speakers or to headphones (Bluetooth, USB or a cable). Each watcher still has its own volume.</source>
        <translation>Uma parte do volume do computador, conforme o som sai pelos alto-falantes ou por fones (Bluetooth, USB ou cabo). Cada monitor ainda tem o próprio volume.</translation>
    </message>
    <message>
        <source>Sounds</source>
        <translation>Sons</translation>
    </message>
    <message>
        <source>tap to hear</source>
        <translation>toque para ouvir</translation>
    </message>
    <message>
        <source>Colours</source>
        <translation>Cores</translation>
    </message>
    <message>
        <source>tap to see</source>
        <translation>toque para ver</translation>
    </message>
    <message>
        <source>Animations</source>
        <translation>Animações</translation>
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
    <name>Pane</name>
    <message>
        <source>Watchers</source>
        <translation>Monitores</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Histórico</translation>
    </message>
    <message>
        <source>Sounds</source>
        <translation>Sons</translation>
    </message>
    <message>
        <source>Look</source>
        <translation>Aparência</translation>
    </message>
    <message>
        <source>Connections</source>
        <translation>Conexões</translation>
    </message>
</context>
<context>
    <name>PlanPill</name>
    <message>
        <source>Your plan and the other plans</source>
        <translation>Seu plano e os outros planos</translation>
    </message>
    <message>
        <source>Plans</source>
        <translation>Planos</translation>
    </message>
</context>
<context>
    <name>PlansSheet</name>
    <message>
        <source>Free</source>
        <translation>Grátis</translation>
    </message>
    <message>
        <source>You are on %1: %2 of %3 watchers active.</source>
        <translation>Você está no %1: %2 de %3 monitores ativos.</translation>
    </message>
    <message>
        <source>/year</source>
        <translation>/ano</translation>
    </message>
    <message>
        <source>/month</source>
        <translation>/mês</translation>
    </message>
    <message>
        <source>%1 watcher</source>
        <translation>%1 monitor</translation>
    </message>
    <message>
        <source>%1 watchers</source>
        <translation>%1 monitores</translation>
    </message>
    <message>
        <source>%1 server page 24/7</source>
        <translation>%1 página no servidor 24h</translation>
    </message>
    <message>
        <source>%1 server pages 24/7</source>
        <translation>%1 páginas no servidor 24h</translation>
    </message>
    <message>
        <source>%1 chat setups/month</source>
        <translation>%1 pedidos pelo chat/mês</translation>
    </message>
    <message>
        <source>%1 device</source>
        <translation>%1 aparelho</translation>
    </message>
    <message>
        <source>%1 devices</source>
        <translation>%1 aparelhos</translation>
    </message>
    <message>
        <source>%1-day history</source>
        <translation>histórico de %1 dias</translation>
    </message>
    <message>
        <source>Plans</source>
        <translation>Planos</translation>
    </message>
    <message>
        <source>Monthly</source>
        <translation>Mensal</translation>
    </message>
    <message>
        <source>Yearly</source>
        <translation>Anual</translation>
    </message>
    <message>
        <source>Server page = a signed-in site (bank, store, dashboard) watched 24/7 without the computer on. Payment and card stay with Stripe.</source>
        <translation>Página no servidor = um site com login (banco, loja, painel) vigiado 24h sem o computador ligado. O pagamento e o cartão ficam no Stripe.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
    <message>
        <source>Your plan</source>
        <translation>Seu plano</translation>
    </message>
    <message>
        <source>Manage subscription</source>
        <translation>Gerenciar assinatura</translation>
    </message>
    <message>
        <source>Change plan</source>
        <translation>Trocar de plano</translation>
    </message>
    <message>
        <source>Get %1</source>
        <translation>Assinar %1</translation>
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
    <name>ProtectedStorageError</name>
    <message>
        <source>Saved data cannot be read. Sign in again to start over; the unreadable data is kept in the keyring.</source>
        <translation>Os dados salvos não podem ser lidos. Entre de novo para recomeçar; os dados ilegíveis ficam guardados no chaveiro.</translation>
    </message>
</context>
<context>
    <name>ReadingAdvice</name>
    <message>
        <source>This computer&apos;s accessibility service does not answer; Tollbeck keeps trying.</source>
        <translation>O serviço de acessibilidade deste computador não responde; o Tollbeck continua tentando.</translation>
    </message>
    <message>
        <source>Choose “Allow page reading” in Tollbeck&apos;s tray menu to start.</source>
        <translation>Escolha “Permitir leitura de páginas” no menu do Tollbeck na bandeja para começar.</translation>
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
    <name>SendButton</name>
    <message>
        <source>Send (Return)</source>
        <translation>Enviar (Enter)</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Enviar</translation>
    </message>
</context>
<context>
    <name>ServerWatcherEditor</name>
    <message>
        <source>Sound · on every device</source>
        <translation>Som · em todos os aparelhos</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>Cor</translation>
    </message>
    <message>
        <source>Animation</source>
        <translation>Animação</translation>
    </message>
    <message>
        <source>On this computer only</source>
        <translation>Só neste computador</translation>
    </message>
    <message>
        <source>Sound muted here</source>
        <translation>Som silenciado aqui</translation>
    </message>
    <message>
        <source>Mute sound here</source>
        <translation>Silenciar som aqui</translation>
    </message>
    <message>
        <source>Same sound</source>
        <translation>Mesmo som</translation>
    </message>
    <message>
        <source>Testing that it works</source>
        <translation>Testando se está funcionando</translation>
    </message>
</context>
<context>
    <name>SessionController</name>
    <message>
        <source>Reconnecting…</source>
        <translation>Reconectando…</translation>
    </message>
</context>
<context>
    <name>SignInPane</name>
    <message>
        <source>One account, every screen</source>
        <translation>Uma conta, todas as telas</translation>
    </message>
    <message>
        <source>Sign in with the same Google account as your phone. Alerts arrive on both.</source>
        <translation>Entre com a mesma conta Google do seu celular. Os alertas chegam nos dois.</translation>
    </message>
    <message>
        <source>Continue in your browser with your Google account. Tollbeck signs in by itself.</source>
        <translation>Continue no navegador com sua conta Google. O Tollbeck entra sozinho.</translation>
    </message>
    <message>
        <source>Sign in with Google</source>
        <translation>Entrar com Google</translation>
    </message>
    <message>
        <source>If the browser shows a code, it should be</source>
        <translation>Se o navegador mostrar um código, ele deve ser</translation>
    </message>
    <message>
        <source>Requesting access…</source>
        <translation>Pedindo acesso…</translation>
    </message>
    <message>
        <source>Retry saved access</source>
        <translation>Tentar acesso salvo de novo</translation>
    </message>
    <message>
        <source>Sign in again</source>
        <translation>Entrar de novo</translation>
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
    <name>SoundLibraryButton</name>
    <message>
        <source>Choose from all %1 sounds…</source>
        <translation>Escolher entre todos os %1 sons…</translation>
    </message>
</context>
<context>
    <name>SoundLibraryPane</name>
    <message>
        <source>Credits: %1</source>
        <translation>Créditos: %1</translation>
    </message>
    <message>
        <source>These files in ~/.config/harkwell/sounds could not be read as sound and do not play: %1</source>
        <translation>Estes arquivos em ~/.config/harkwell/sounds não puderam ser lidos como som e não tocam: %1</translation>
    </message>
    <message>
        <source>License</source>
        <translation>Licença</translation>
    </message>
    <message>
        <source>Your sound library</source>
        <translation>Sua biblioteca de sons</translation>
    </message>
    <message>
        <source>Choose what you hear when something happens.</source>
        <translation>Escolha o que você quer ouvir a cada acontecimento.</translation>
    </message>
    <message>
        <source>%1 sounds available offline. Preview and choose for each watcher.</source>
        <translation>%1 sons disponíveis offline. Ouça e escolha para cada monitor.</translation>
    </message>
    <message>
        <source>Watcher</source>
        <translation>Monitor</translation>
    </message>
    <message>
        <source>Playback</source>
        <translation>Reprodução</translation>
    </message>
    <message>
        <source>One sound</source>
        <translation>Um som</translation>
    </message>
    <message>
        <source>Random from selection</source>
        <translation>Aleatório entre escolhidos</translation>
    </message>
    <message>
        <source>Search sounds</source>
        <translation>Buscar sons</translation>
    </message>
    <message>
        <source>Stop preview</source>
        <translation>Parar prévia</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Testar</translation>
    </message>
    <message>
        <source>Create a watcher to choose its sounds. You can already listen to the library.</source>
        <translation>Crie um monitor para escolher os sons dele. Você já pode ouvir a biblioteca.</translation>
    </message>
    <message>
        <source>Could not start preview. Wait for the current alert to finish, then try again.</source>
        <translation>Não foi possível iniciar a prévia. Aguarde o alerta atual terminar e tente novamente.</translation>
    </message>
    <message>
        <source>Saved. Future alerts will use your selection.</source>
        <translation>Salvo. Os próximos alertas usarão sua escolha.</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Todos</translation>
    </message>
    <message>
        <source>Preview %1</source>
        <translation>Ouvir %1</translation>
    </message>
    <message>
        <source>Select %1</source>
        <translation>Selecionar %1</translation>
    </message>
    <message>
        <source>No sounds found in this category.</source>
        <translation>Nenhum som encontrado nesta categoria.</translation>
    </message>
    <message>
        <source>Select the sounds that may play. Each alert picks one at random.</source>
        <translation>Marque os sons que podem tocar. Um deles será sorteado a cada alerta.</translation>
    </message>
    <message>
        <source>The same sound plays for every alert.</source>
        <translation>O mesmo som toca a cada alerta.</translation>
    </message>
    <message>
        <source>Fixed sound</source>
        <translation>Som fixo</translation>
    </message>
    <message>
        <source>%1 selected sounds</source>
        <translation>%1 sons escolhidos</translation>
    </message>
    <message>
        <source>Saving…</source>
        <translation>Salvando…</translation>
    </message>
    <message>
        <source>Save on this computer</source>
        <translation>Salvar neste computador</translation>
    </message>
</context>
<context>
    <name>StatusContent</name>
    <message>
        <source>Approve in the browser. Code: %1</source>
        <translation>Aprove no navegador. Código: %1</translation>
    </message>
    <message>
        <source>Signed out</source>
        <translation>Desconectado</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Conectando…</translation>
    </message>
    <message>
        <source>Listening</source>
        <translation>Ouvindo</translation>
    </message>
    <message>
        <source>Watchers: %1</source>
        <translation>Monitores: %1</translation>
    </message>
</context>
<context>
    <name>StripeBacking</name>
    <message>
        <source>A black island at the top centre; the top panel stays visible</source>
        <translation>Uma ilha preta no alto, ao centro; o painel do topo continua visível</translation>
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
    <name>ThinkingGlyph</name>
    <message>
        <source>Reading your request</source>
        <translation>Lendo seu pedido</translation>
    </message>
    <message>
        <source>Understanding and finding the source…</source>
        <translation>Entendendo e procurando a fonte…</translation>
    </message>
</context>
<context>
    <name>TranscriptList</name>
    <message>
        <source>Conversation</source>
        <translation>Conversa</translation>
    </message>
    <message>
        <source>Copy conversation</source>
        <translation>Copiar conversa</translation>
    </message>
</context>
<context>
    <name>TrayItem</name>
    <message>
        <source>Open Tollbeck</source>
        <translation>Abrir Tollbeck</translation>
    </message>
    <message>
        <source>Allow page reading</source>
        <translation>Permitir leitura de páginas</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Sair</translation>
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
<context>
    <name>VolumeCommand</name>
    <message>
        <source>This watcher is already at full volume (100%). To hear it louder, raise the system volume.</source>
        <translation>Este monitor já está no volume máximo (100%). Para ouvir mais alto, aumente o volume do sistema.</translation>
    </message>
    <message>
        <source>This watcher&apos;s volume: %1 (was %2). Only this one changes; the others stay as they are.</source>
        <translation>Volume deste monitor: %1 (antes %2). Só ele muda; os outros continuam como estão.</translation>
    </message>
    <message>
        <source>This watcher is now silent (was %1). Say “volume 100%” to bring it back; the others stay as they are.</source>
        <translation>Este monitor ficou sem som (antes %1). Diga “volume 100%” para voltar; os outros continuam como estão.</translation>
    </message>
</context>
<context>
    <name>VolumeEditor</name>
    <message>
        <source>This watcher&apos;s volume</source>
        <translation>Volume deste monitor</translation>
    </message>
    <message>
        <source>· or ask in the chat: “lower it 50%”</source>
        <translation>· ou peça no chat: “abaixe 50%”</translation>
    </message>
</context>
<context>
    <name>WatcherListController</name>
    <message>
        <source>Private conversation · %1</source>
        <translation>Conversa privada · %1</translation>
    </message>
    <message>
        <source>Testing that it works</source>
        <translation>Testando se está funcionando</translation>
    </message>
    <message>
        <source>Word “%1” in the conversation</source>
        <translation>Palavra “%1” na conversa</translation>
    </message>
    <message>
        <source>Watching</source>
        <translation>Acompanhando</translation>
    </message>
    <message>
        <source>Needs authorization</source>
        <translation>Precisa de autorização</translation>
    </message>
    <message>
        <source>Private conversation</source>
        <translation>Conversa privada</translation>
    </message>
    <message>
        <source>Active on this computer</source>
        <translation>Ativo neste computador</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Pausado</translation>
    </message>
    <message>
        <source>This address cannot be opened: only http or https addresses with a site.</source>
        <translation>Este endereço não pode ser aberto: só endereços http ou https com um site.</translation>
    </message>
    <message>
        <source>Testing that it works · %1</source>
        <translation>Testando se está funcionando · %1</translation>
    </message>
    <message>
        <source>Animation preview</source>
        <translation>Prévia da animação</translation>
    </message>
</context>
<context>
    <name>WatcherRowView</name>
    <message>
        <source>Open this watcher&apos;s conversation</source>
        <translation>Abrir a conversa deste monitor</translation>
    </message>
    <message>
        <source>Sound, colour and alert duration</source>
        <translation>Som, cor e duração do alerta</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausar</translation>
    </message>
    <message>
        <source>More actions</source>
        <translation>Mais ações</translation>
    </message>
    <message>
        <source>Runs on this computer and is saved in your account. </source>
        <translation>Roda neste computador e fica salvo na sua conta. </translation>
    </message>
    <message>
        <source>Runs on the server or another device of your account, even with the computer off. </source>
        <translation>Roda no servidor ou em outro aparelho da sua conta, mesmo com o computador desligado. </translation>
    </message>
    <message>
        <source>%1 occurrences since it was created</source>
        <translation>%1 ocorrências desde que foi criado</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Retomar</translation>
    </message>
    <message>
        <source>Close conversation</source>
        <translation>Fechar conversa</translation>
    </message>
    <message>
        <source>Talk about this watcher</source>
        <translation>Conversar sobre este monitor</translation>
    </message>
    <message>
        <source>Sound, colour and duration…</source>
        <translation>Som, cor e duração…</translation>
    </message>
    <message>
        <source>Test the alert</source>
        <translation>Testar alerta</translation>
    </message>
    <message>
        <source>Check now</source>
        <translation>Verificar agora</translation>
    </message>
    <message>
        <source>Keep the page open in Tollbeck…</source>
        <translation>Manter a página aberta no Tollbeck…</translation>
    </message>
    <message>
        <source>Sign in again…</source>
        <translation>Entrar de novo…</translation>
    </message>
    <message>
        <source>Delete…</source>
        <translation>Excluir…</translation>
    </message>
</context>
<context>
    <name>WatchersPane</name>
    <message>
        <source>Your watchers</source>
        <translation>Seus monitores</translation>
    </message>
    <message>
        <source>Nothing is being listened to yet</source>
        <translation>Nada sendo ouvido ainda</translation>
    </message>
    <message>
        <source>Say below, in your own words, what you want to hear about. A few examples:</source>
        <translation>Diga embaixo, com suas palavras, o que você quer ouvir. Alguns exemplos:</translation>
    </message>
    <message>
        <source>%1 on the server · %2 on this computer</source>
        <translation>%1 no servidor · %2 neste computador</translation>
    </message>
    <message>
        <source>%1 on other devices</source>
        <translation>%1 em outros aparelhos</translation>
    </message>
    <message>
        <source>Requesting access…</source>
        <translation>Pedindo acesso…</translation>
    </message>
    <message>
        <source>Retry saved access</source>
        <translation>Tentar acesso salvo de novo</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Excluir</translation>
    </message>
    <message>
        <source>Delete “%1”?</source>
        <translation>Excluir “%1”?</translation>
    </message>
    <message>
        <source>The watcher stops listening and is removed from this computer.</source>
        <translation>O monitor para de ouvir e é removido deste computador.</translation>
    </message>
    <message>
        <source>The watcher stops listening and leaves all your devices.</source>
        <translation>O monitor para de ouvir e sai de todos os seus aparelhos.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
</TS>
